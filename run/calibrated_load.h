// tardix-run's calibrated load: the target read from --slower or --speed
// (the clock measured for --speed), the machine's curve from the cache or a
// fresh calibration, and the load set to the duty the target needs.
#pragma once

#include <optional>
#include <string>

#include "run/calibrated_target.h"
#include "run/run_options.h"
#include "throttle/load_scheduling.h"

namespace tardix {
class TKillThread;
}

namespace tardix::run {

// The target of --slower or --speed; with --speed the clock this
// machine's cache keeps, else measured as the window does (about a second
// of busy waiting) and kept with the curves.
TargetReading ReadTargetOfCommandLine(const RunOptions& options);

struct CalibratedStart {
  std::optional<DutyChoice> choice;  // the load set to it; none on error
  // One line naming why not (the limit, a failed calibration), or empty.
  std::string error;
  // An ending signal that came during calibration: the run ends by it.
  int signal = 0;
  // One line about the cache (unreadable, not written) for standard error;
  // the run goes on.
  std::string cache_notice;
};

// Gets the curve of a one-thread CPU-bound program (measuring again with
// --calibrate or when the cache does not fit; a line on standard error
// says so unless --quiet) and puts `load`, stopped, in calibrated mode at
// the duty `target` needs. `scheduling` is what the load obtained: the
// cache's key, and the level the calibration's probe runs at. Ending
// signals must be held: one that comes ends the calibration early and is
// handed back.
CalibratedStart PrepareCalibratedLoad(TKillThread& load, const RunOptions& options, const CalibratedTarget& target,
                                      const LoadScheduling& scheduling);

// --calibrate alone: measures the curves again and refreshes the cache.
// The line to print (the machine's limits and that it measured on a quiet
// machine, or why it failed and was not cached) and the status: 0 or 125;
// or the ending signal that cut it short.
struct CalibrationReport {
  std::string line;
  int status = 0;
  int signal = 0;
};
CalibrationReport CalibrateOnly(TKillThread& load, const RunOptions& options, const LoadScheduling& scheduling);

}  // namespace tardix::run
