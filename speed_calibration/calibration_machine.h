// What a calibration needs from the machine it measures: the calibrated
// load at a duty, a CPU-bound probe of two kinds, a clock. The real one
// drives the load generator (load_machine.h); tests give a model.
#pragma once

#include <optional>

namespace tardix {

enum class ProbeKind {
  kOneThread,      // a CPU-bound program of one thread
  kEveryProcessor  // one CPU-bound thread per processor
};

class CalibrationMachine {
 public:
  virtual ~CalibrationMachine() = default;
  // Runs the calibrated load at `duty` (0 .. 1), starting it when stopped.
  // False when the load could not run.
  virtual bool RunLoad(double duty) = 0;
  // Stops the load; the probe then runs alone.
  virtual void StopLoad() = 0;
  // Work a probe of `kind` completed per second over about `seconds`:
  // 0 when it ran but was given no processor time, nothing when it could
  // not run. Blocks for that time.
  virtual std::optional<double> ProbeRate(ProbeKind kind, double seconds) = 0;
  // Whether the load ran at a realtime priority (known once it has run).
  virtual bool LoadRanRealtime() = 0;
  // Seconds on a monotonic clock.
  virtual double Now() = 0;
};

}  // namespace tardix
