// The calibrated load's limit and its wording.
#include "speed_calibration/machine_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tardix {
namespace {

// A measured strongest point within this share of the reserve's bound is
// taken as reaching it: the rest is measurement noise.
constexpr double kNearBound = 0.9;

std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", share * 100);
  return text;
}

std::string PeriodWords(int64_t period_us) {
  if (period_us == 1'000'000) return "each second";
  char text[48];
  std::snprintf(text, sizeof text, "each %.3g ms", static_cast<double>(period_us) / 1000);
  return text;
}

}  // namespace

double ReservedShare(const RealtimeReserve& reserve) {
  if (reserve.runtime_us < 0 || reserve.period_us <= 0) return 0;
  const double share = 1 - static_cast<double>(reserve.runtime_us) / static_cast<double>(reserve.period_us);
  return std::clamp(share, 0.0, 1.0);
}

double ReserveBound(const RealtimeReserve& reserve, double duty) {
  const double reserved = ReservedShare(reserve);
  const double kept = reserved + (1 - reserved) * (1 - std::clamp(duty, 0.0, 1.0));
  return kept > 0 ? 1 / kept : INFINITY;
}

void SetLimit(SlowdownCurve& curve, bool load_realtime, const RealtimeReserve& reserve, double highest_duty) {
  double strongest = 1;
  for (const SlowdownCurve::Point& point : curve.points) strongest = std::max(strongest, point.slowdown);
  if (!load_realtime) {
    curve.limit = strongest;
    curve.limit_reason = "the load runs without realtime priority, so other programs share the processors with it";
    return;
  }
  // Whether the kernel's reserve comes on top of the load's pauses or is
  // served out of them differs between kernels (measured: on top of them
  // with a 40 ms period on one, out of them with our 10 ms period on
  // 6.18), so the measurement decides; the pauses alone bound it, and
  // what a wake-up's lateness adds above that is not counted on.
  const double pause_bound = ReserveBound(RealtimeReserve{-1, 1}, highest_duty);
  const double reserve_bound = ReserveBound(reserve, highest_duty);
  curve.limit = std::min(strongest, pause_bound);
  if (ReservedShare(reserve) > 0 && strongest >= kNearBound * reserve_bound && strongest <= reserve_bound / kNearBound) {
    curve.limit_reason =
        "the kernel keeps " + Percent(ReservedShare(reserve)) + " % of " + PeriodWords(reserve.period_us) +
        " for normal programs";
  } else if (strongest >= kNearBound * pause_bound) {
    curve.limit_reason = "the load must pause briefly in every period";
  } else {
    curve.limit_reason = "that is what was measured with the load at its strongest";
  }
}

std::string LimitMessage(const SlowdownCurve& curve) {
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.1f", std::floor(curve.limit * 10) / 10);
  return std::string("this machine can slow a program down at most ") + figure + "× here: " + curve.limit_reason;
}

}  // namespace tardix
