// What a calibration needs from the machine it measures: the calibrated
// load at a duty, a CPU-bound probe of two kinds, a clock, and a look at
// other programs' loads. The real one drives the load generator
// (load_machine.h); tests give a model.
#pragma once

#include <optional>
#include <string>

namespace tardix {

enum class ProbeKind {
  kOneThread,      // a CPU-bound program of one thread
  kEveryProcessor  // one CPU-bound thread per processor
};

struct ProbeReading {
  // Work the probe completed per second: 0 when it ran but was given no
  // processor time, nothing when it could not run.
  std::optional<double> rate;
  // Wall time during which a probe thread was neither running nor waiting
  // to run: the process was stopped (Ctrl+Z, SIGSTOP, a debugger) while it
  // measured, so the rate says nothing about the load.
  double stopped_seconds = 0;
};

class CalibrationMachine {
 public:
  virtual ~CalibrationMachine() = default;
  // Runs the calibrated load at `duty` (0 .. 1), starting it when stopped.
  // False when the load could not run.
  virtual bool RunLoad(double duty) = 0;
  // Stops the load; the probe then runs alone.
  virtual void StopLoad() = 0;
  // A probe of `kind` run for about `seconds`. Blocks for that time.
  virtual ProbeReading Probe(ProbeKind kind, double seconds) = 0;
  // Whether the load ran at a realtime priority (known once it has run).
  virtual bool LoadRanRealtime() = 0;
  // Seconds on a monotonic clock.
  virtual double Now() = 0;
  // Notes what other programs' loads (another window, another tardix-run)
  // have used of the processors so far.
  virtual void NoteOtherLoads() = 0;
  // Names another program's load that used processor time since the last
  // NoteOtherLoads ("tardix-run, process 1234"); nothing when none did.
  virtual std::optional<std::string> OtherLoadSinceNoted() = 0;
};

}  // namespace tardix
