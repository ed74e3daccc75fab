// BaseCount against the performance counter's rate.
#include "throttle/calibration.h"

#include <gtest/gtest.h>

#include <limits>

namespace tardix {
namespace {

struct CalibrationRow {
  const char* shows;
  int64_t frequency;
  int32_t base_count;
};

class Calibration : public testing::TestWithParam<CalibrationRow> {};

TEST_P(Calibration, BaseCountForRate) {
  EXPECT_EQ(CalibrateBaseCount(GetParam().frequency), GetParam().base_count) << GetParam().shows;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Calibration,
    testing::Values(
        CalibrationRow{"no counter keeps the default", 0, 50000},
        CalibrationRow{"exactly the threshold does not scale", 596'591, 50000},
        CalibrationRow{"one above the threshold scales to half", 596'592, 25000},
        CalibrationRow{"the reference rate gives the default", 1'193'182, 50000},
        CalibrationRow{"three times the reference", 3 * 1'193'182, 150000},
        CalibrationRow{"the program's 10 MHz counter", 10'000'000, 419048},
        CalibrationRow{"a nanosecond counter", 1'000'000'000, 41'904'756},
        CalibrationRow{"a negative rate keeps the default", -5, 50000},
        CalibrationRow{"a rate past the 32-bit count holds the largest", std::numeric_limits<int64_t>::max(),
                       std::numeric_limits<int32_t>::max()}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(CalibrationRounding, RoundsToTheNearestCount) {
  // 50000 × f / 1,193,182 never ends in exactly .5 for an integer f (the
  // divisor would need an odd multiple of 50000), so nearest is all there is.
  EXPECT_EQ(CalibrateBaseCount(1'789'773), 75000);  // 75,000 exactly
  EXPECT_EQ(CalibrateBaseCount(1'789'785), 75001);  // 75,000.503
  EXPECT_EQ(CalibrateBaseCount(1'789'784), 75000);  // 75,000.461
}

}  // namespace
}  // namespace tardix
