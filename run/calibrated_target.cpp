// Reading --slower and --speed against the measured clock and curve.
#include "run/calibrated_target.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "throttle/speed_text.h"

namespace tardix::run {

std::string Figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string figure = text;
  // Zeros are cut only behind a decimal point, or "100" would shrink to "1". With two decimals, 3
  // goes from "3.00" to "3." to "3", and 2.5 from "2.50" to "2.5".
  if (figure.find('.') != std::string::npos) {
    while (figure.back() == '0') figure.pop_back();
    if (figure.back() == '.') figure.pop_back();
  }
  return figure;
}

std::string GivenFigure(double value) {
  char text[400];  // the longest double in fixed notation
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  // When the digits do not fit the buffer, the figure falls back to two decimals.
  if (error != std::errc()) return Figure(value);
  return std::string(text, end);
}

TargetReading ReadCalibratedTarget(const RunOptions& options, double measured_mhz) {
  CalibratedTarget target;
  if (options.slower) {
    target.slowdown = *options.slower;
    return {target, {}};
  }
  if (!options.speed_mhz) return {std::nullopt, "tardix-run: neither --slower nor --speed was given"};
  // Written as a negation so that a NaN is refused along with 0 and negative clocks; infinity
  // needs the second test.
  if (!(measured_mhz > 0) || !std::isfinite(measured_mhz)) {
    return {std::nullopt, "tardix-run: --speed needs this processor's clock, and it could not be measured; use --slower"};
  }
  const double asked = *options.speed_mhz;
  // The window shows the clock to two decimals: that figure is this
  // processor's own speed, even when the measurement was a little below.
  const double shown = ShownTwoDecimals(measured_mhz);
  // The comparison uses the rounded clock, the division below the exact one. With 2999.996
  // measured, 3000.00 is shown, so 3000 is accepted and 3000.01 refused.
  if (asked > shown) {
    return {std::nullopt, "tardix-run: cannot run at " + GivenFigure(asked) + " MHz: this processor runs at " +
                              Figure(measured_mhz) + " MHz, and tardix-run only slows it down"};
  }
  target.asked_mhz = asked;
  target.measured_mhz = measured_mhz;
  // Asking for the shown clock can give a quotient just below 1, as 2999.996 / 3000 does; the
  // maximum keeps the slow-down at 1 or more. Asking for 1500 of 3000 MHz gives 2.
  target.slowdown = std::max(1.0, measured_mhz / asked);
  return {target, {}};
}

std::string TargetText(const CalibratedTarget& target) {
  if (!target.asked_mhz) return GivenFigure(target.slowdown) + "x slower";
  return GivenFigure(*target.asked_mhz) + " MHz (" + Figure(target.slowdown) + "x slower)";
}

std::optional<DutyChoice> ChoiceWithoutLoad(const CalibratedTarget& target) {
  if (target.slowdown > 1) return std::nullopt;
  return DutyChoice{0, SlowdownCurve::Point{0, 1}};
}

ChoiceOutcome ChooseDuty(const SlowdownCurve& curve, const CalibratedTarget& target) {
  if (const std::optional<DutyChoice> none = ChoiceWithoutLoad(target)) return {none, {}};
  const std::optional<double> duty = DutyForSlowdown(curve, target.slowdown);
  if (!duty) {
    std::string limit = Figure(curve.limit) + "x";
    // The limit is also given as a clock, the lowest one reachable: 3000 MHz with a limit of 12x
    // reads "12x (250 MHz)".
    if (target.asked_mhz) limit += " (" + Figure(target.measured_mhz / curve.limit) + " MHz)";
    std::string error = "tardix-run: cannot run " +
                        (target.asked_mhz ? "at " + TargetText(target) : TargetText(target)) +
                        ": this machine can slow a program down at most " + limit + " here";
    // A curve without points has no limit worth naming, so this replaces the whole message, and no
    // reason is added to it.
    if (curve.points.empty()) error = "tardix-run: cannot run " + TargetText(target) + ": calibration measured nothing";
    if (!curve.points.empty() && !curve.limit_reason.empty()) error += ": " + curve.limit_reason;
    return {std::nullopt, error};
  }
  DutyChoice choice;
  choice.duty = *duty;
  choice.nearest = curve.points.front();
  for (const SlowdownCurve::Point& point : curve.points) {
    // The comparison is strict, so of two points equally far from the duty the earlier one in the
    // curve is kept. The point only informs; the load runs at the duty itself.
    if (std::abs(point.duty - *duty) < std::abs(choice.nearest.duty - *duty)) choice.nearest = point;
  }
  return {choice, {}};
}

}  // namespace tardix::run
