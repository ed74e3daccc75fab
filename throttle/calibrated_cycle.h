// The calibrated load's cycle: on a grid of absolute deadlines a load
// thread computes for the duty's share of each period and pauses for the
// rest, so the share it leaves to other programs is the duty's complement
// and no drift builds up from one period to the next.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tardix {

// The period of the grid. 10 ms: short enough that a game or an animation
// at 60 frames a second loses at most part of one frame to a busy stretch,
// long enough that a wake-up (measured at about 60 µs late on a 2-processor
// machine, bench/calibrated_period_bench.cpp) costs under 1 % of a period.
// It also keeps the busy stretch far below the 150 ms realtime runtime limit.
inline constexpr int64_t kCalibratedPeriodNs = 10'000'000;

// The highest duty the cycle runs: every period keeps a pause of at least
// 2 % (0.2 ms), so the thread always blocks once a period and its realtime
// runtime count starts again.
inline constexpr double kHighestDuty = 0.98;

// The duty actually run for `asked`: held to 0 .. kHighestDuty (NaN is 0).
inline double HeldDuty(double asked) {
  if (!(asked > 0)) return 0;
  return std::min(asked, kHighestDuty);
}

// The first grid point at or after `now_ns`. The grid is every
// `period_ns` from `phase_ns` on the monotonic clock: shared by every
// thread, so that threads with the same phase pause together.
inline int64_t GridPointAtOrAfter(int64_t now_ns, int64_t period_ns, int64_t phase_ns) {
  const int64_t since = now_ns - phase_ns;
  int64_t periods = since / period_ns;
  if (periods * period_ns < since) ++periods;  // since > 0: round up
  return phase_ns + periods * period_ns;
}

// The calibrated periods a load thread runs, over what it needs:
//   int64_t Now()                    the monotonic clock in ns
//   void SleepUntil(int64_t)         an absolute pause (returns at once when past)
//   double Duty()                    the duty for the current factor
//   void PeriodDone()                after each period
//   bool StayCalibrated()            read between periods: false ends the run
// The first period starts at the next grid point. A period begins at its
// grid point, reads the duty once, computes until start + duty × period,
// then pauses until the next grid point after the busy stretch: a period
// overrun (the thread preempted, halted by a Stop) skips the grid points
// already past instead of running them late, so the load never makes up
// for lost time.
template <class Environment>
void RunCalibratedPeriods(Environment& environment, int64_t period_ns, int64_t phase_ns) {
  int64_t start = GridPointAtOrAfter(environment.Now(), period_ns, phase_ns);
  environment.SleepUntil(start);
  do {
    const double duty = HeldDuty(environment.Duty());
    const int64_t busy_until = start + static_cast<int64_t>(duty * static_cast<double>(period_ns));
    for (int64_t now = environment.Now(); now < busy_until; now = environment.Now()) {
      asm volatile("" : "+r"(now));
    }
    start = GridPointAtOrAfter(std::max(environment.Now(), start + 1), period_ns, phase_ns);
    environment.SleepUntil(start);
    environment.PeriodDone();
  } while (environment.StayCalibrated());
}

}  // namespace tardix
