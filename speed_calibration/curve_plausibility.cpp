// Checking a slow-down curve before it is believed.
#include "speed_calibration/curve_plausibility.h"

#include <algorithm>
#include <cmath>

namespace tardix {
namespace {

// Room for the rounding of numbers written and read back.
constexpr double kRounding = 1e-9;

}  // namespace

// Returns the first reason found. Numbers are tested for being finite before they are compared,
// because comparisons with a NaN are false and could let it slip through.
std::optional<std::string> ImplausibleCurve(const SlowdownCurve& curve, const CurveRoom& room) {
  const double highest_duty = room.highest_duty;
  if (curve.points.empty()) return "no points";
  if (curve.points.size() > room.most_points) return "too many points";
  if (!std::isfinite(curve.limit)) return "a limit that is not a number";
  // With a reserved share of 0.05, points from duty 0.95 up are excused from the rise. Without a
  // reserve, 2 lies above any duty from 0 to 1, so none is excused.
  const double throttled_from = room.reserved_share > 0 ? 1 - room.reserved_share - kRounding : 2;
  double strongest = 0;
  double strongest_held = 0;  // among the points held to the rise
  for (std::size_t index = 0; index < curve.points.size(); ++index) {
    const SlowdownCurve::Point& point = curve.points[index];
    if (!std::isfinite(point.duty) || !std::isfinite(point.slowdown)) return "a point that is not a number";
    if (index == 0 && (point.duty != 0 || std::abs(point.slowdown - 1) > kRounding)) {
      return "no slow-down of 1 at duty 0";
    }
    if (index > 0 && !(curve.points[index - 1].duty < point.duty)) return "duties not ascending";
    if (point.duty > highest_duty + kRounding) return "a duty above the load's highest";
    if (point.slowdown < 1 - kRounding) return "a slow-down below 1";
    // Counts excused points too, since the limit may rest on them; strongest_held leaves them out.
    strongest = std::max(strongest, point.slowdown);
    if (point.duty >= throttled_from) continue;
    // With 10 as the strongest so far, 7.6 passes and 7.4 does not.
    if (point.slowdown < strongest_held * (1 - kCurveDip)) return "a slow-down falling as the duty rises";
    strongest_held = std::max(strongest_held, point.slowdown);
  }
  if (curve.limit < 1) return "a limit below 1";
  if (curve.limit > strongest * (1 + kRounding)) return "a limit above what was measured";
  const double pause_share = 1 - std::clamp(highest_duty, 0.0, 1.0);
  // A highest duty of 0.98 leaves a pause share of 0.02 and so a limit of about 50. At a duty of 1
  // there are no pauses, and the first test avoids dividing by zero.
  if (pause_share > 0 && curve.limit > (1 + kRounding) / pause_share) return "a limit beyond the load's pauses";
  return std::nullopt;
}

}  // namespace tardix
