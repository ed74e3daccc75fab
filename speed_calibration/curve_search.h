// The calibration itself, over any machine: measure a CPU-bound probe alone
// and under the calibrated load at candidate duties, within a time budget,
// and make the slow-down curves of both probe kinds from what was measured.
#pragma once

#include <optional>
#include <string>

#include "speed_calibration/calibration_machine.h"
#include "speed_calibration/curve_source.h"
#include "speed_calibration/machine_limit.h"

namespace tardix {

struct SearchSettings {
  // A slow-down to bisect to (the one-thread probe's); none to measure the
  // whole range.
  std::optional<double> target;
  RealtimeReserve reserve;
  // One measurement. 22 of them (alone and 10 duties, two kinds) fit the
  // budget with the probe's start and settling.
  double probe_seconds = 0.18;
  // The measuring, on the machine's clock; what is left of 5 s goes to
  // reading the machine's key and writing the cache.
  double budget_seconds = 4.8;
  // What one measurement costs besides probe_seconds at most (the probe's
  // threads, the load's next period); the budget check counts it.
  double overhead_seconds = 0.04;
  double highest_duty = 0.98;   // the strongest duty the load runs
  // Bisection ends when the measured slow-down is this close to the target.
  double tolerance = 0.01;
};

struct SearchOutcome {
  enum class Kind { kMeasured, kCancelled, kFailed };
  Kind kind = Kind::kFailed;
  CalibratedCurves curves;  // with kMeasured
  std::string message;      // with kFailed: one line saying why
};

// Blocking; the calling thread measures. The load is stopped on return,
// whatever the outcome. Cancellation is polled before every measurement.
SearchOutcome SearchSlowdownCurves(CalibrationMachine& machine, const SearchSettings& settings,
                                   CalibrationProgress& progress);

}  // namespace tardix
