// Reading a slow-down curve: the duty a target needs, the aim of a
// position.
#include "speed_calibration/slowdown_curve.h"

#include <algorithm>

namespace tardix {

double PositionSlowdown(int32_t position) {
  const int32_t held = std::clamp(position, kMinimumFactor, kMaximumFactor);
  return 100.0 / (100.0 - held);
}

double AimedSlowdown(const SlowdownCurve& curve, int32_t position) {
  return std::min(PositionSlowdown(position), std::max(curve.limit, 1.0));
}

double CalibratedVirtualSpeedMhz(double real_mhz, const SlowdownCurve& curve, int32_t position) {
  return real_mhz / AimedSlowdown(curve, position);
}

std::optional<double> DutyForSlowdown(const SlowdownCurve& curve, double target) {
  if (curve.points.empty()) return std::nullopt;
  if (target <= 1) return 0.0;
  // The limit as printed, rounded down to a tenth, is always within it.
  if (target > curve.limit * (1 + 1e-12)) return std::nullopt;
  // The first crossing from below, walking up the duty: between the last
  // point under the target and the first at or above it. Linear in the
  // share a program keeps (1 / slow-down), not in the slow-down: an ideal
  // load leaves 1 - duty, which is a straight line in that share, so two
  // points far apart still give the right duty between them.
  const SlowdownCurve::Point* below = nullptr;
  for (const SlowdownCurve::Point& point : curve.points) {
    if (point.slowdown >= target) {
      if (below == nullptr || point.slowdown == below->slowdown) return point.duty;
      const double kept_below = 1 / below->slowdown;
      const double fraction = (kept_below - 1 / target) / (kept_below - 1 / point.slowdown);
      return below->duty + fraction * (point.duty - below->duty);
    }
    below = &point;
  }
  const auto strongest = std::max_element(
      curve.points.begin(), curve.points.end(),
      [](const SlowdownCurve::Point& a, const SlowdownCurve::Point& b) { return a.slowdown < b.slowdown; });
  return strongest->duty;
}

DutyTable DutiesForPositions(const SlowdownCurve& curve) {
  DutyTable duties{};
  for (int32_t position = kMinimumFactor; position <= kMaximumFactor; ++position) {
    duties[position] = DutyForSlowdown(curve, AimedSlowdown(curve, position)).value_or(0.0);
  }
  return duties;
}

}  // namespace tardix
