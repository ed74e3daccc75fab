// Where the window and tardix-run get this machine's slow-down curves: the
// cache when it still fits the machine, else a fresh calibration run with
// the caller's own load generator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "speed_calibration/slowdown_curve.h"

namespace tardix {

class TKillThread;

struct CalibratedCurves {
  SlowdownCurve one_thread;       // a CPU-bound program of one thread
  SlowdownCurve every_processor;  // one CPU-bound thread per processor
};

// What a calibration tells its caller while it runs, from the calibrating
// thread.
class CalibrationProgress {
 public:
  virtual ~CalibrationProgress() = default;
  // `done` from 0 to 1; `step` a short text for a progress dialog.
  virtual void Report(double done, std::string_view step) = 0;
  // Polled between measurements; true ends the calibration soon after.
  virtual bool CancelRequested() = 0;
};

struct CurveRequest {
  bool refresh = false;  // measure again even when the cache fits
  // The scheduling the load obtained, one line (LoadScheduling::summary):
  // part of the cache's key.
  std::string scheduling;
  // A slow-down to refine the curve around (tardix-run --slower); none for
  // the whole range (the window).
  std::optional<double> target;
  // The nice level the programs slowed down start at: the calibration's
  // probe runs there (19 where the load got no realtime priority).
  int probe_nice = 0;
  // The processor's clock measured for this run (--speed), kept with the
  // curves for the next.
  std::optional<double> clock_mhz;
};

struct CurveOutcome {
  enum class Kind { kFromCache, kMeasured, kCancelled, kFailed };
  Kind kind = Kind::kFailed;
  std::optional<CalibratedCurves> curves;  // with kFromCache and kMeasured
  // One line for standard error or a message box: why it failed, or a cache
  // that could not be read or written (the curves are still good then).
  std::string message;
};

// The processor's clock kept in this machine's cache (its processor and
// kernel; any scheduling), so that --speed need not measure it again;
// nothing when there is none. A bounded read of a small file.
std::optional<double> CachedClockMhz();

// Blocking, at most about 5 s of measuring (twice that when a run with a
// target measures again after a disturbance); never on the GUI thread.
// `load` must be stopped on entry and is stopped again on return; meanwhile
// it runs in calibrated mode at candidate duties, and its factor and mode
// are put back as they were.
CurveOutcome ObtainSlowdownCurves(TKillThread& load, const CurveRequest& request, CalibrationProgress& progress);

}  // namespace tardix
