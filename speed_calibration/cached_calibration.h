// The choice between the cache and a fresh calibration, over any machine
// and any cache place: what ObtainSlowdownCurves does once the real
// machine, its key and the cache's path are known.
#pragma once

#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "speed_calibration/calibration_machine.h"
#include "speed_calibration/curve_cache_format.h"
#include "speed_calibration/curve_cache_key.h"
#include "speed_calibration/curve_source.h"

namespace tardix {

struct CalibrationPlace {
  CurveCacheKey key;                     // this machine's
  std::optional<std::string> cache_path; // none: no cache at all (no home folder)
};

// Two measured slow-downs this far apart at most, around a target, are as
// close as the whole range's duties lie: interpolating between them is as
// good as the whole range is.
inline constexpr double kServedSpan = 1.5;

// Whether `cached` serves `target` (none: the whole range). A whole-range
// cache of a realtime load serves every request. Otherwise a target is
// served beyond the limit (which was measured) and within 1 % of a measured
// point, and, for a realtime load, between two measured points no more
// than kServedSpan apart: without realtime a point's scatter is too large
// to interpolate on, and the target is measured.
bool CacheServes(const CachedCurves& cached, std::optional<double> target);

// `measured` with the points of `cached` added where it measured nothing
// nearer than 0.02 in duty, and its own limit; just `measured` when
// together they would be more points than a cache holds.
CalibratedCurves MergedCurves(const CalibratedCurves& cached, const CalibratedCurves& measured);

// Uses the cache at `place.cache_path` when its key is `place.key`, it
// serves the request and no refresh is asked; else measures with
// `machine` (the whole range, or bisecting to `request.target` and the
// range around it) and writes the result there, added to the cache
// already there unless a refresh was asked. A calibration that something
// disturbed is never written; one with a target is tried once more. The
// outcome's message gathers, in one line, a cache that could not be used
// or saved and why a calibration ended.
CurveOutcome CurvesFromCacheOrMachine(CalibrationMachine& machine, const CalibrationPlace& place,
                                      const CurveRequest& request, CalibrationProgress& progress,
                                      platform::FileOps& ops);

}  // namespace tardix
