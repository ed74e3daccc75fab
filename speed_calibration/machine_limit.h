// The strongest slow-down the calibrated load can reach here, why, and the
// sentence that tells a user asking for more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "speed_calibration/slowdown_curve.h"

namespace tardix {

// The kernel's realtime reserve: realtime threads may run `runtime_us` of
// every `period_us` (/proc/sys/kernel/sched_rt_runtime_us and
// sched_rt_period_us, sched(7)); a runtime of -1 means no reserve.
struct RealtimeReserve {
  int64_t runtime_us = -1;
  int64_t period_us = 1'000'000;
};

// The reserve two files' text names (no reserve when they do not hold
// whole numbers, or the period is not above 0).
RealtimeReserve ReserveOfText(const std::string& runtime_us, const std::string& period_us);

// The share of time the kernel keeps for normal programs, 0 .. 1.
double ReservedShare(const RealtimeReserve& reserve);

// What the reserve allows at most: with the load computing `duty` of each
// period, a CPU-bound program keeps about reserve + (1 - reserve) × pause
// share of a processor, so 1 / that. Without a reserve, 1 / pause share.
double ReserveBound(const RealtimeReserve& reserve, double duty);

// Without realtime priority the probe keeps a few per cent of a processor
// at the high duties, handed out in the scheduler's slices, and a short
// probe's count scatters: calibrated for their own targets, 1.7× to 10×
// were delivered within 10 % (4.36× for 4×, 9.50× for 10×), while a
// whole-range point at duty 0.98 read 44.5× and 8× from that curve gave
// 11.7×. A load at normal scheduling is held to this.
inline constexpr double kNormalSchedulingLimit = 10;

// The limit of a measured curve and its reason: what was measured at the
// strongest, for a load at normal scheduling never more than
// kNormalSchedulingLimit, for a realtime load never more than 1 / the larger of the
// kernel's reserve and the pause share at the highest duty (normal
// programs always keep both). The reason names the reserve when it binds
// or the strongest point lies near ReserveBound, the pauses when they
// bind, else the load's scheduling or the measurement.
void SetLimit(SlowdownCurve& curve, bool load_realtime, const RealtimeReserve& reserve, double highest_duty);

// "this machine can slow a program down at most 14.2× here: the kernel
// keeps 5 % of each second for normal programs" (no final stop).
std::string LimitMessage(const SlowdownCurve& curve);

}  // namespace tardix
