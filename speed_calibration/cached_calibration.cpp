// The cache or a fresh calibration.
#include "speed_calibration/cached_calibration.h"

#include <cmath>

#include "speed_calibration/curve_cache_file.h"
#include "speed_calibration/curve_search.h"
#include "throttle/calibrated_cycle.h"

namespace tardix {
namespace {

void AddLine(std::string& message, const std::string& line) {
  if (line.empty()) return;
  message += message.empty() ? line : "; " + line;
}

}  // namespace

bool CacheServes(std::optional<double> around, std::optional<double> target) {
  if (!around) return true;
  return target && std::abs(*target / *around - 1) <= 0.01;
}

CurveOutcome CurvesFromCacheOrMachine(CalibrationMachine& machine, const CalibrationPlace& place,
                                      const CurveRequest& request, CalibrationProgress& progress,
                                      platform::FileOps& ops) {
  CurveOutcome outcome;
  if (place.cache_path && !request.refresh) {
    CacheRead read = ReadCurveCache(*place.cache_path, place.key, ops);
    AddLine(outcome.message, read.message);
    if (read.curves && CacheServes(read.around, request.target)) {
      outcome.kind = CurveOutcome::Kind::kFromCache;
      outcome.curves = std::move(read.curves);
      return outcome;
    }
  }

  SearchSettings settings;
  settings.target = request.target;
  settings.reserve = ReserveOfKey(place.key);
  settings.highest_duty = kHighestDuty;
  SearchOutcome searched = SearchSlowdownCurves(machine, settings, progress);
  switch (searched.kind) {
    case SearchOutcome::Kind::kCancelled:
      outcome.kind = CurveOutcome::Kind::kCancelled;
      AddLine(outcome.message, searched.message);
      return outcome;
    case SearchOutcome::Kind::kFailed:
      outcome.kind = CurveOutcome::Kind::kFailed;
      AddLine(outcome.message, searched.message);
      return outcome;
    case SearchOutcome::Kind::kMeasured:
      break;
  }
  outcome.kind = CurveOutcome::Kind::kMeasured;
  outcome.curves = searched.curves;
  if (place.cache_path) {
    CachedCurves cached{place.key, request.target, searched.curves};
    if (const auto failed = WriteCurveCache(*place.cache_path, cached, ops)) AddLine(outcome.message, *failed);
  }
  return outcome;
}

}  // namespace tardix
