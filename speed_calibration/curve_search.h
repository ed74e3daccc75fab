// The calibration itself, over any machine: measure a CPU-bound probe alone
// and under the calibrated load at candidate duties, within a time budget,
// make the slow-down curves of both probe kinds from what was measured, and
// believe them only when nothing disturbed the measuring.
#pragma once

#include <optional>
#include <string>

#include "speed_calibration/calibration_machine.h"
#include "speed_calibration/curve_source.h"
#include "speed_calibration/machine_limit.h"

namespace tardix {

struct SearchSettings {
  // A slow-down to bisect to (the one-thread probe's), then as much of the
  // range as the budget leaves for the one-thread probe; none to measure
  // the whole range for both kinds.
  std::optional<double> target;
  RealtimeReserve reserve;
  // One measurement. 23 of them (alone and 10 duties, two kinds, alone
  // again) about fill the budget with the probe's start and settling.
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
  // The probe alone at the end may differ this much from the probe alone
  // at the start before the machine is taken to have changed meanwhile:
  // each may be off by the 5 % a target is promised. On a quiet virtual
  // machine one-thread probes alone of 0.18 s measured from 78 to 88
  // thousand units a second over a minute; their mean is the base of the
  // one-thread curve.
  double alone_agreement = 0.1;
  // A probe stopped longer than this, from its start to its end, was
  // disturbed. A quiet machine shows under 0.1 ms; up to 40 ms were seen
  // while other programs' realtime loads competed. A shorter stop is only
  // taken out of the probe's time.
  double longest_stop_seconds = 0.08;
};

struct SearchOutcome {
  enum class Kind { kMeasured, kCancelled, kFailed };
  Kind kind = Kind::kFailed;
  CalibratedCurves curves;  // with kMeasured
  bool load_realtime = false;  // with kMeasured: the load ran at a realtime priority
  std::string message;      // with kFailed: one line saying why
  // With kFailed: something passing disturbed the measuring (a stop,
  // another load, a change of speed, a curve that cannot be right), so a
  // new try may succeed; false when the load or the probe cannot run.
  bool disturbed = false;
};

// Blocking; the calling thread measures. The load is stopped on return,
// whatever the outcome. Cancellation is polled before every measurement.
// A measurement is refused (kFailed, disturbed) when the probe was stopped
// during it, when another program's load ran at any time during the
// calibration, when the probe alone at the end disagrees with the probe
// alone at the start, or when a curve is implausible (ImplausibleCurve).
SearchOutcome SearchSlowdownCurves(CalibrationMachine& machine, const SearchSettings& settings,
                                   CalibrationProgress& progress);

}  // namespace tardix
