// Cycle planning.
#include "throttle/load_cycle.h"

#include <algorithm>
#include <limits>

namespace tardix {

CyclePlan PlanCycle(int32_t base_count, int32_t factor, LoadRandom& random) {
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  CyclePlan plan;
  plan.factor = factor;
  int64_t point_count = base_count;
  // The deliberate surcharge at the top of the range (see kHighFactorLimit).
  if (factor > kHighFactorLimit) {
    point_count += static_cast<int64_t>(kSurchargeBase - factor) * kSurchargeStepsPerPoint;
  }
  point_count += random.Below(kRandomPartRange);
  plan.point_count = static_cast<int32_t>(std::min(point_count, kLargest));

  // Steps 0 .. factor × point_count + 1; the second pause falls on one of
  // 0 .. factor × point_count.
  const int64_t busy = std::clamp<int64_t>(static_cast<int64_t>(factor) * plan.point_count, 0, kLargest - 2);
  plan.sleep_step = static_cast<int32_t>(random.Below(static_cast<uint32_t>(busy + 1)));
  plan.step_count = static_cast<int32_t>(busy + 2);
  return plan;
}

}  // namespace tardix
