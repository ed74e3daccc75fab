// What --slower and --speed ask of the calibrated load: the target read
// against the measured clock, the duty chosen on a measured curve, and the
// refusal that names the machine's limit.
#include "run/calibrated_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tardix::run {
namespace {

// Sets the two target options and leaves the rest of RunOptions at its defaults. Each row gives
// one of the two, never both; that exclusion belongs to the command line and is checked with
// ParseRunArguments.
RunOptions WithTarget(std::optional<double> slower, std::optional<double> speed) {
  RunOptions options;
  options.slower = slower;
  options.speed_mhz = speed;
  return options;
}

// A --speed target becomes a ratio, measured clock over asked clock: 2100 / 300 = 7 and 2401 /
// 1200.5 = 2. The edge is the clock as shown with two decimals: 2095.985 is shown as 2095.99, so
// asking for 2095.99 is accepted as no load, while 2096 is refused.
TEST(ReadCalibratedTarget, ReadsSlowerAsGivenAndSpeedAgainstTheMeasuredClock) {
  const struct {
    const char* name;
    std::optional<double> slower;
    std::optional<double> speed;
    // 0 stands for a clock that could not be measured. A --slower target is still read then, but
    // --speed is refused because it has nothing to be divided into.
    double measured_mhz;
    std::optional<double> slowdown;  // none: refused with `error`
    const char* text;
    const char* error;
  } rows[] = {
      {"Slower", 3.0, std::nullopt, 0, 3.0, "3x slower", ""},
      {"SlowerNeedsNoClock", 2.5, std::nullopt, 0, 2.5, "2.5x slower", ""},
      {"SlowerOne", 1.0, std::nullopt, 2000, 1.0, "1x slower", ""},
      {"Speed", std::nullopt, 300.0, 2100, 7.0, "300 MHz (7x slower)", ""},
      {"SpeedDecimal", std::nullopt, 1200.5, 2401, 2.0, "1200.5 MHz (2x slower)", ""},
      {"SpeedEqualToTheClockIsNoLoad", std::nullopt, 2095.99, 2095.985, 1.0, "2095.99 MHz (1x slower)", ""},
      {"SpeedAboveTheClock", std::nullopt, 5000.0, 2095.985, std::nullopt, "",
       "tardix-run: cannot run at 5000 MHz: this processor runs at 2095.99 MHz, and tardix-run only slows it down"},
      {"SpeedJustAboveTheShownClock", std::nullopt, 2096.0, 2095.985, std::nullopt, "",
       "tardix-run: cannot run at 2096 MHz: this processor runs at 2095.99 MHz, and tardix-run only slows it down"},
      {"SpeedWithoutAMeasuredClock", std::nullopt, 300.0, 0, std::nullopt, "",
       "tardix-run: --speed needs this processor's clock, and it could not be measured; use --slower"},
  };
  for (const auto& row : rows) {
    const TargetReading reading = ReadCalibratedTarget(WithTarget(row.slower, row.speed), row.measured_mhz);
    if (!row.slowdown) {
      EXPECT_FALSE(reading.target) << row.name;
      EXPECT_EQ(reading.error, row.error) << row.name;
      continue;
    }
    // Stops the whole test, not just this row, because the lines below dereference the target.
    ASSERT_TRUE(reading.target) << row.name << ": " << reading.error;
    EXPECT_NEAR(reading.target->slowdown, *row.slowdown, 1e-3) << row.name;
    EXPECT_EQ(TargetText(*reading.target), row.text) << row.name;
  }
}

TEST(Figure, KeepsAtMostTwoDecimalsWithoutTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } rows[] = {{3, "3"}, {2.5, "2.5"}, {14.234, "14.23"}, {2.999, "3"}, {1.05, "1.05"}, {0.1, "0.1"}};
  for (const auto& row : rows) EXPECT_EQ(Figure(row.value), row.text) << row.value;
}

// A machine whose curve rises from 1 to 14.2 at duty 0.95, with a dip.
SlowdownCurve MeasuredCurve() {
  SlowdownCurve curve;
  // The dip from 3.4 at 0.7 to 3.3 at 0.75 makes the curve pass 3.35 three times: rising before
  // 0.7, falling after it, and rising again before 0.8. The row FirstCrossingBeforeTheDip depends
  // on this.
  curve.points = {{0.0, 1.0}, {0.5, 2.0}, {0.7, 3.4}, {0.75, 3.3}, {0.8, 5.0}, {0.9, 9.5}, {0.95, 14.2}};
  // Equal to the slow-down of the last point, so a target of exactly 14.2 is still reachable, at
  // duty 0.95.
  curve.limit = 14.2;
  curve.limit_reason = "the kernel keeps 5 % of each second for normal programs";
  return curve;
}

TEST(ChooseDuty, FindsTheDutyOrNamesTheLimitAndItsReason) {
  const SlowdownCurve curve = MeasuredCurve();
  SlowdownCurve without_reason = curve;
  without_reason.limit_reason.clear();
  const SlowdownCurve empty;
  CalibratedTarget speed;
  // Must agree with the two clocks below, 2100 / 100 = 21. The refusal also turns the limit into a
  // clock, 2100 / 14.2 = 147.89 MHz.
  speed.slowdown = 21;
  speed.asked_mhz = 100;
  speed.measured_mhz = 2100;
  const struct {
    const char* name;
    // A reference, so the curves above have to outlive the rows.
    const SlowdownCurve& curve;
    CalibratedTarget target;
    std::optional<double> duty;  // none: refused with `error`
    // The measured point closest to the chosen duty: 0.626 lies 0.074 from 0.7 and 0.126 from 0.5.
    // It is left empty in refused rows, where it is not compared.
    SlowdownCurve::Point nearest;
    const char* error;
  } rows[] = {
      {"NoLoadAtOne", curve, {1.0}, 0.0, {0.0, 1.0}, ""},
      {"OnAPoint", curve, {2.0}, 0.5, {0.5, 2.0}, ""},
      // Between two points, linear in the share a program keeps (1 / slow-down).
      {"BetweenPoints", curve, {2.7}, 0.5 + 0.2 * (0.5 - 1 / 2.7) / (0.5 - 1 / 3.4), {0.7, 3.4}, ""},
      {"FirstCrossingBeforeTheDip", curve, {3.35}, 0.5 + 0.2 * (0.5 - 1 / 3.35) / (0.5 - 1 / 3.4), {0.7, 3.4}, ""},
      {"AtTheLimit", curve, {14.2}, 0.95, {0.95, 14.2}, ""},
      {"BeyondTheLimit", curve, {20.0}, std::nullopt, {}, 
       "tardix-run: cannot run 20x slower: this machine can slow a program down at most 14.2x here: the kernel "
       "keeps 5 % of each second for normal programs"},
      {"BeyondTheLimitWithoutAReason", without_reason, {15.0}, std::nullopt, {},
       "tardix-run: cannot run 15x slower: this machine can slow a program down at most 14.2x here"},
      {"SpeedBeyondTheLimitNamesItInMhz", curve, speed, std::nullopt, {},
       "tardix-run: cannot run at 100 MHz (21x slower): this machine can slow a program down at most 14.2x "
       "(147.89 MHz) here: the kernel keeps 5 % of each second for normal programs"},
      {"NothingMeasured", empty, {2.0}, std::nullopt, {}, "tardix-run: cannot run 2x slower: calibration measured nothing"},
  };
  for (const auto& row : rows) {
    const ChoiceOutcome outcome = ChooseDuty(row.curve, row.target);
    if (!row.duty) {
      EXPECT_FALSE(outcome.choice) << row.name;
      EXPECT_EQ(outcome.error, row.error) << row.name;
      continue;
    }
    ASSERT_TRUE(outcome.choice) << row.name << ": " << outcome.error;
    EXPECT_NEAR(outcome.choice->duty, *row.duty, 1e-9) << row.name;
    EXPECT_DOUBLE_EQ(outcome.choice->nearest.duty, row.nearest.duty) << row.name;
    EXPECT_DOUBLE_EQ(outcome.choice->nearest.slowdown, row.nearest.slowdown) << row.name;
  }
}

}  // namespace
}  // namespace tardix::run
