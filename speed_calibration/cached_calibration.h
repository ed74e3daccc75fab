// The choice between the cache and a fresh calibration, over any machine
// and any cache place: what ObtainSlowdownCurves does once the real
// machine, its key and the cache's path are known.
#pragma once

#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "speed_calibration/calibration_machine.h"
#include "speed_calibration/curve_cache_key.h"
#include "speed_calibration/curve_source.h"

namespace tardix {

struct CalibrationPlace {
  CurveCacheKey key;                     // this machine's
  std::optional<std::string> cache_path; // none: no cache at all (no home folder)
};

// Whether a cache made `around` a target (none: the whole range) serves
// `target` (none: the whole range). A whole-range cache serves every
// request; one bisected to a target serves only that target (within 1 %).
bool CacheServes(std::optional<double> around, std::optional<double> target);

// Uses the cache at `place.cache_path` when its key is `place.key`, it
// serves the request and no refresh is asked; else measures with
// `machine` (the whole range, or bisecting to `request.target`) and
// writes the result there. The outcome's message gathers, in one line,
// a cache that could not be used or saved and why a calibration ended.
CurveOutcome CurvesFromCacheOrMachine(CalibrationMachine& machine, const CalibrationPlace& place,
                                      const CurveRequest& request, CalibrationProgress& progress,
                                      platform::FileOps& ops);

}  // namespace tardix
