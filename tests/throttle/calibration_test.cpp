// BaseCount against the performance counter's rate.
#include "throttle/calibration.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tardix {
namespace {

struct CalibrationRow {
  const char* name;
  int64_t frequency;
  int32_t base_count;
};

class Calibration : public testing::TestWithParam<CalibrationRow> {};

TEST_P(Calibration, BaseCountForRate) {
  EXPECT_EQ(CalibrateBaseCount(GetParam().frequency), GetParam().base_count) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Calibration,
    testing::Values(
        CalibrationRow{"NoCounterKeepsTheDefault", 0, 50000},
        CalibrationRow{"ExactlyTheThresholdDoesNotScale", 596'591, 50000},
        CalibrationRow{"OneAboveTheThresholdScalesToHalf", 596'592, 25000},
        CalibrationRow{"ReferenceRateGivesTheDefault", 1'193'182, 50000},
        CalibrationRow{"ThreeTimesTheReferenceTriples", 3 * 1'193'182, 150000},
        CalibrationRow{"ProgramsTenMegahertzCounter", 10'000'000, 419048},
        CalibrationRow{"NanosecondCounter", 1'000'000'000, 41'904'756},
        CalibrationRow{"NegativeRateKeepsTheDefault", -5, 50000},
        CalibrationRow{"RatePast32BitCountHoldsTheLargest", std::numeric_limits<int64_t>::max(),
                       std::numeric_limits<int32_t>::max()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationRounding, RoundsToTheNearestCount) {
  // 50000 × f / 1,193,182 never ends in exactly .5 for an integer f (the
  // divisor would need an odd multiple of 50000), so nearest is all there is.
  EXPECT_EQ(CalibrateBaseCount(1'789'773), 75000);  // 75,000 exactly
  EXPECT_EQ(CalibrateBaseCount(1'789'785), 75001);  // 75,000.503
  EXPECT_EQ(CalibrateBaseCount(1'789'784), 75000);  // 75,000.461
}

}  // namespace
}  // namespace tardix
