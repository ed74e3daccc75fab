// Reading a slow-down curve: the duty for a target, the aim of a track-bar
// position, the speed shown for it.
#include "speed_calibration/slowdown_curve.h"

#include <gtest/gtest.h>

namespace tardix {
namespace {

SlowdownCurve Curve(std::vector<SlowdownCurve::Point> points, double limit) {
  SlowdownCurve curve;
  curve.points = std::move(points);
  curve.limit = limit;
  curve.limit_reason = "the kernel keeps 5 % of each second for normal programs";
  return curve;
}

TEST(DutyForSlowdown, ReadsTheFirstCrossingOfEveryCurve) {
  const SlowdownCurve rising = Curve({{0, 1}, {0.5, 2}, {0.8, 5}, {0.95, 14}}, 14);
  // Noise made the curve dip between 0.5 and 0.6: the first crossing counts.
  const SlowdownCurve dipping = Curve({{0, 1}, {0.5, 2.2}, {0.6, 2.0}, {0.8, 5}}, 5);
  // Measured points that never reach the limit the kernel allows.
  const SlowdownCurve short_of_limit = Curve({{0, 1}, {0.5, 2}, {0.9, 9}}, 10);
  struct Row {
    const char* what;
    const SlowdownCurve* curve;
    double target;
    std::optional<double> duty;
  } rows[] = {
      {"no slow-down needs no load", &rising, 1, 0.0},
      {"below 1 is no slow-down either", &rising, 0.5, 0.0},
      {"a measured point", &rising, 2, 0.5},
      {"between two points, linear in the share kept", &rising, 3.5, 0.5 + 0.3 * (0.5 - 1 / 3.5) / (0.5 - 0.2)},
      {"at the limit", &rising, 14, 0.95},
      {"beyond the limit", &rising, 14.01, std::nullopt},
      {"first crossing before the dip", &dipping, 2.1, 0.5 * (1 - 1 / 2.1) / (1 - 1 / 2.2)},
      {"past the dip", &dipping, 3.5, 0.6 + 0.2 * (0.5 - 1 / 3.5) / (0.5 - 0.2)},
      {"within the limit, past the points", &short_of_limit, 9.5, 0.9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::optional<double> duty = DutyForSlowdown(*row.curve, row.target);
    ASSERT_EQ(duty.has_value(), row.duty.has_value());
    if (duty) {
      EXPECT_NEAR(*duty, *row.duty, 1e-9);
    }
  }
  EXPECT_EQ(DutyForSlowdown(SlowdownCurve{}, 2), std::nullopt) << "a curve with no points gives nothing";

  // An ideal load, measured at two far-apart duties only: the duty between
  // them is still exact, as the share a program keeps is 1 - duty.
  const SlowdownCurve ideal = Curve({{0, 1}, {0.5, 2}, {0.9, 10}}, 10);
  for (const double target : {3.0, 4.0, 5.0, 8.0}) {
    EXPECT_NEAR(*DutyForSlowdown(ideal, target), 1 - 1 / target, 1e-9) << "target " << target;
  }
}

TEST(CalibratedPositions, AimAtTheSpeedShownAndHoldToTheLimit) {
  const SlowdownCurve curve = Curve({{0, 1}, {0.5, 2}, {0.75, 4}, {0.9, 10}}, 10);
  EXPECT_DOUBLE_EQ(PositionSlowdown(0), 1);
  EXPECT_DOUBLE_EQ(PositionSlowdown(50), 2);
  EXPECT_DOUBLE_EQ(PositionSlowdown(75), 4);
  EXPECT_DOUBLE_EQ(PositionSlowdown(98), 50);
  EXPECT_DOUBLE_EQ(AimedSlowdown(curve, 75), 4);
  EXPECT_DOUBLE_EQ(AimedSlowdown(curve, 95), 10) << "20x asked, the machine gives 10x";
  EXPECT_DOUBLE_EQ(CalibratedVirtualSpeedMhz(3000, curve, 50), 1500);
  EXPECT_DOUBLE_EQ(CalibratedVirtualSpeedMhz(3000, curve, 98), 300) << "never a speed the machine cannot give";

  const DutyTable duties = DutiesForPositions(curve);
  EXPECT_DOUBLE_EQ(duties[0], 0);
  EXPECT_DOUBLE_EQ(duties[50], 0.5);
  EXPECT_DOUBLE_EQ(duties[75], 0.75);
  EXPECT_DOUBLE_EQ(duties[90], 0.9);
  EXPECT_DOUBLE_EQ(duties[98], 0.9);
  for (size_t position = 1; position < duties.size(); ++position) {
    EXPECT_GE(duties[position], duties[position - 1]) << "position " << position;
  }
}

}  // namespace
}  // namespace tardix
