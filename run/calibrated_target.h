// What --slower or --speed asks of the calibrated load: the slow-down aimed
// at, its check against the machine's limit, and the duty the load runs at.
// Pure functions: the measured clock and curve come from the caller.
#pragma once

#include <optional>
#include <string>

#include "run/run_options.h"
#include "speed_calibration/slowdown_curve.h"

namespace tardix::run {

struct CalibratedTarget {
  double slowdown = 1;              // how many times slower, 1 or more
  std::optional<double> asked_mhz;  // with --speed: the clock asked for
  double measured_mhz = 0;          // with --speed: this processor's clock
};

struct TargetReading {
  std::optional<CalibratedTarget> target;
  std::string error;  // one line, when there is no target
};

// The target of `options`, which holds --slower or --speed. --speed
// divides `measured_mhz` by the clock asked for; a clock up to the
// measured one as the window shows it (two decimals) is this processor's
// own speed, 1x; a faster one, or no measured clock, is an error.
TargetReading ReadCalibratedTarget(const RunOptions& options, double measured_mhz);

// "3x slower", "2.5x slower", or with --speed "300 MHz (7.02x slower)":
// the figure given as exactly as it was given, the one computed to two
// decimals.
std::string TargetText(const CalibratedTarget& target);

// A figure with at most two decimals and no trailing zeros: "3", "2.5",
// "14.23".
std::string Figure(double value);

// A figure the user gave, in the fewest digits that read back as it:
// "0.001", "20.0000000001", "3", "100000".
std::string GivenFigure(double value);

struct DutyChoice {
  double duty = 0;  // what the load computes of each period, 0 for no load
  // The measured point of the curve nearest that duty (duty 0, slow-down 1
  // for no load): what calibration really saw there.
  SlowdownCurve::Point nearest;
};

struct ChoiceOutcome {
  std::optional<DutyChoice> choice;
  std::string error;  // one line naming the machine's limit and its reason
};

// The choice for a target that asks for no slow-down (1 or less): duty 0,
// no load, the point (0, 1), with nothing measured. None for any other
// target.
std::optional<DutyChoice> ChoiceWithoutLoad(const CalibratedTarget& target);

// The duty that gives `target` on `curve` (ChoiceWithoutLoad's for no
// slow-down), or, for a target beyond the curve's limit, the error naming
// the limit.
ChoiceOutcome ChooseDuty(const SlowdownCurve& curve, const CalibratedTarget& target);

}  // namespace tardix::run
