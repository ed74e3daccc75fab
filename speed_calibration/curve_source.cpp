// This machine's slow-down curves: its cache key and cache place, and the
// caller's load generator as the machine to measure.
#include "speed_calibration/curve_source.h"

#include "platform/file_ops.h"
#include "speed_calibration/cached_calibration.h"
#include "speed_calibration/curve_cache_file.h"
#include "speed_calibration/load_machine.h"

namespace tardix {

std::optional<double> CachedClockMhz() {
  platform::FileOps& ops = platform::SystemFileOps();
  const std::optional<std::string> path = CurveCachePath(platform::ProcessUserFolderEnvironment());
  // With no cache path there is nothing to read, so the caller gets the same empty result as from
  // a cache that holds no clock.
  if (!path) return std::nullopt;
  return ReadCurveCache(*path, MachineCurveCacheKey("", ops), ops).clock_mhz;
}

CurveOutcome ObtainSlowdownCurves(TKillThread& load, const CurveRequest& request, CalibrationProgress& progress) {
  platform::FileOps& ops = platform::SystemFileOps();
  const CalibrationPlace place{MachineCurveCacheKey(request.scheduling, ops),
                               CurveCachePath(platform::ProcessUserFolderEnvironment())};
  // Construction notes the load's factor and calibrated duties, so it has to come before anything
  // that may run the load at a candidate duty.
  LoadMachine machine(load, request.probe_nice);
  CurveOutcome outcome = CurvesFromCacheOrMachine(machine, place, request, progress, ops);
  // Called explicitly because the destructor, which also puts back, drops the result; its later
  // call only stops the load again.
  if (!machine.PutBack()) {
    outcome.kind = CurveOutcome::Kind::kFailed;
    // A load that may still be running outweighs curves already obtained, so they are dropped and
    // kFailed carries none.
    outcome.curves.reset();
    outcome.message = "the load could not be stopped after calibrating";
  }
  return outcome;
}

}  // namespace tardix
