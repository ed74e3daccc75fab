// The calibrated load's limit and its wording.
#include "speed_calibration/machine_limit.h"

#include <algorithm>
#include <charconv>
#include <optional>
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

std::optional<int64_t> WholeNumber(const std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RealtimeReserve ReserveOfText(const std::string& runtime_us, const std::string& period_us) {
  const std::optional<int64_t> runtime = WholeNumber(runtime_us);
  const std::optional<int64_t> period = WholeNumber(period_us);
  if (!runtime || !period || *period <= 0) return {};
  return {*runtime, *period};
}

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
    curve.limit = std::min(strongest, kNormalSchedulingLimit);
    curve.limit_reason = "the load runs without realtime priority, so other programs share the processors with it";
    return;
  }
  // However the kernel serves its reserve, normal programs keep at least
  // it, and at least the load's pauses: that bounds the slow-down. How the
  // two combine differs between kernels (the reserve on top of the pauses
  // with throttling of realtime time; on 6.18, served out of them where the
  // pauses leave less), and a short probe can miss the reserve altogether
  // (54.7x measured at duty 0.98 in 0.18 s, 10.6x in 1 s runs), so the
  // measurement is believed only up to that bound.
  const double reserved = ReservedShare(reserve);
  const double pause_share = 1 - std::clamp(highest_duty, 0.0, 1.0);
  const double kept_at_least = std::max(reserved, pause_share);
  const double hard_bound = kept_at_least > 0 ? 1 / kept_at_least : INFINITY;
  const double additive_bound = ReserveBound(reserve, highest_duty);
  curve.limit = std::min(strongest, hard_bound);
  const bool near_reserve =
      reserved > 0 && ((strongest >= kNearBound * hard_bound && reserved >= pause_share) ||
                       (strongest >= kNearBound * additive_bound && strongest <= additive_bound / kNearBound));
  if (near_reserve) {
    curve.limit_reason =
        "the kernel keeps " + Percent(reserved) + " % of " + PeriodWords(reserve.period_us) + " for normal programs";
  } else if (strongest >= kNearBound * hard_bound) {
    curve.limit_reason = "the load must pause briefly in every period";
  } else {
    curve.limit_reason = "that is what was measured with the load at its strongest";
  }
}

std::string LimitMessage(const SlowdownCurve& curve) {
  char figure[32];
  // Rounded down, so that the figure shown can be asked for; the nudge
  // keeps 19.99999999999998 (1 / 0.05 in doubles) at 20.0.
  std::snprintf(figure, sizeof figure, "%.1f", std::floor(curve.limit * 10 * (1 + 1e-12)) / 10);
  return std::string("this machine can slow a program down at most ") + figure + "× here: " + curve.limit_reason;
}

}  // namespace tardix
