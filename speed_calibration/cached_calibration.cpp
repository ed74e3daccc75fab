// The cache or a fresh calibration.
#include "speed_calibration/cached_calibration.h"

#include <algorithm>
#include <cmath>

#include "speed_calibration/curve_cache_file.h"
#include "speed_calibration/curve_plausibility.h"
#include "speed_calibration/curve_search.h"
#include "throttle/calibrated_cycle.h"

namespace tardix {
namespace {

// A cached point this close in duty to a new one is replaced by it.
constexpr double kNearMeasuredDuty = 0.02;

// Keeps the message on one line: "a" then "b" gives "a; b", and an empty line adds no separator,
// so callers can pass a message without checking it.
void AddLine(std::string& message, const std::string& line) {
  if (line.empty()) return;
  message += message.empty() ? line : "; " + line;
}

SlowdownCurve Merged(const SlowdownCurve& cached, const SlowdownCurve& measured) {
  // Starting from the new curve keeps its limit and lets its points win over cached ones nearby.
  SlowdownCurve merged = measured;
  for (const SlowdownCurve::Point& point : cached.points) {
    const bool measured_there =
        std::any_of(measured.points.begin(), measured.points.end(), [&point](const SlowdownCurve::Point& own) {
          // With a new point at duty 0.51, a cached one at 0.50 is dropped and one at 0.53 is
          // kept.
          return std::abs(own.duty - point.duty) < kNearMeasuredDuty;
        });
    if (!measured_there) merged.points.push_back(point);
  }
  // CacheServes takes the point before the current one as the lower neighbour, so the order by
  // duty must be restored after appending.
  std::sort(merged.points.begin(), merged.points.end(),
            [](const SlowdownCurve::Point& a, const SlowdownCurve::Point& b) { return a.duty < b.duty; });
  if (merged.points.size() > kMostCachedPoints) return measured;
  return merged;
}

bool Plausible(const CalibratedCurves& curves, const CurveCacheKey& key) {
  const CurveRoom room{kHighestDuty, ReservedShare(ReserveOfKey(key)), kMostCachedPoints};
  return !ImplausibleCurve(curves.one_thread, room) && !ImplausibleCurve(curves.every_processor, room);
}

}  // namespace

bool CacheServes(const CachedCurves& cached, std::optional<double> target) {
  // Without a realtime load, a whole-range cache passes here only when no target is given; a
  // target still has to pass the checks below.
  if (cached.whole_range && (cached.load_realtime || !target)) return true;
  if (!target) return false;
  const SlowdownCurve& curve = cached.curves.one_thread;
  if (*target > curve.limit) return true;
  const SlowdownCurve::Point* below = nullptr;
  for (const SlowdownCurve::Point& point : curve.points) {
    // For a target of 3, a measured 2.98 is close enough, with or without a realtime load.
    if (std::abs(point.slowdown / *target - 1) <= 0.01) return true;
    if (point.slowdown >= *target) {
      // The first point at or above the target decides. For a target of 3, neighbours 2.5 and 3.5
      // serve, since 3.5 is at most 2.5 * 1.5 = 3.75; neighbours 2 and 3.5 do not. With no point
      // below the target there is nothing to interpolate from.
      return cached.load_realtime && below != nullptr && point.slowdown <= below->slowdown * kServedSpan;
    }
    below = &point;
  }
  // The target lies above every measured point but not above the limit, so it has to be measured.
  return false;
}

CalibratedCurves MergedCurves(const CalibratedCurves& cached, const CalibratedCurves& measured) {
  return {Merged(cached.one_thread, measured.one_thread), Merged(cached.every_processor, measured.every_processor)};
}

CurveOutcome CurvesFromCacheOrMachine(CalibrationMachine& machine, const CalibrationPlace& place,
                                      const CurveRequest& request, CalibrationProgress& progress,
                                      platform::FileOps& ops) {
  CurveOutcome outcome;
  std::optional<CachedCurves> cached;
  std::optional<double> clock_mhz = request.clock_mhz;
  if (place.cache_path) {
    CacheRead read = ReadCurveCache(*place.cache_path, place.key, ops);
    AddLine(outcome.message, read.message);
    cached = std::move(read.cached);
    // The clock is taken from the cache even when its curves will not be used, so that writing a
    // new calibration does not lose it.
    if (!clock_mhz) clock_mhz = read.clock_mhz;
    if (cached && !request.refresh && CacheServes(*cached, request.target)) {
      outcome.kind = CurveOutcome::Kind::kFromCache;
      outcome.curves = cached->curves;
      // A clock measured for this run is kept for the next.
      if (request.clock_mhz && !cached->clock_mhz) {
        cached->clock_mhz = request.clock_mhz;
        // A failed save only adds to the message; the cached curves are still returned.
        if (const auto failed = WriteCurveCache(*place.cache_path, *cached, ops)) AddLine(outcome.message, *failed);
      }
      return outcome;
    }
  }

  SearchSettings settings;
  settings.target = request.target;
  settings.reserve = ReserveOfKey(place.key);
  settings.highest_duty = kHighestDuty;
  // A run with a target tries once more after a disturbance; the window's
  // calibration says what went wrong and leaves the retry to its user.
  const int tries = request.target ? 2 : 1;
  SearchOutcome searched;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    searched = SearchSlowdownCurves(machine, settings, progress);
    // Only a disturbed failure goes round again; a result, a cancellation or any other failure
    // ends the loop at once.
    if (searched.kind != SearchOutcome::Kind::kFailed || !searched.disturbed) break;
    AddLine(outcome.message, searched.message + (attempt < tries ? "; measuring again" : ""));
  }
  switch (searched.kind) {
    case SearchOutcome::Kind::kCancelled:
      outcome.kind = CurveOutcome::Kind::kCancelled;
      AddLine(outcome.message, searched.message);
      return outcome;
    case SearchOutcome::Kind::kFailed:
      outcome.kind = CurveOutcome::Kind::kFailed;
      // A disturbed failure already had its message added in the loop, so adding it here would
      // repeat it.
      if (!searched.disturbed) AddLine(outcome.message, searched.message);
      return outcome;
    case SearchOutcome::Kind::kMeasured:
      break;
  }
  outcome.kind = CurveOutcome::Kind::kMeasured;
  CachedCurves written{place.key, clock_mhz, !request.target, searched.load_realtime, searched.curves};
  if (cached && !request.refresh) {
    const CalibratedCurves merged = MergedCurves(cached->curves, searched.curves);
    // The cache holds one load_realtime flag for all its points, so curves measured under
    // different scheduling are not mixed. When either check fails, the new curves alone replace
    // the cached ones.
    if (Plausible(merged, place.key) && cached->load_realtime == searched.load_realtime) {
      written.curves = merged;
      written.whole_range = written.whole_range || cached->whole_range;
    }
  }
  outcome.curves = written.curves;
  if (place.cache_path) {
    if (const auto failed = WriteCurveCache(*place.cache_path, written, ops)) AddLine(outcome.message, *failed);
  }
  return outcome;
}

}  // namespace tardix
