// Time sources and pauses: the performance counter, the millisecond tick
// count, the time of day and a sleep that a thread suspension cannot stretch.
#pragma once

#include <cstdint>

namespace tardix::platform {

// The performance counter counts at this rate. What the rate decides is the
// load: the busy steps per factor point are computed from it
// (throttle/calibration.h), 419,048 at 10 MHz, the rate the program's
// counter has had on every current system it ran on, so that a factor
// point loads the machine as it always did.
inline constexpr int64_t kPerformanceCounterRate = 10'000'000;

// Counts per second of PerformanceCounter(). The monotonic clock always
// exists on Linux, so this never reports a missing counter.
int64_t PerformanceCounterFrequency();

// The monotonic clock in units of 1 / kPerformanceCounterRate seconds.
// Async-signal-safe and lock-free (clock_gettime).
int64_t PerformanceCounter();

// Milliseconds of the monotonic clock as a 32-bit count that wraps about
// every 49.7 days.
uint32_t TickCount();

// Milliseconds elapsed since midnight UTC, 0 .. 86'399'999.
int32_t MillisecondsSinceUtcMidnight();

// Sleeps until `milliseconds` after the call, measured on the monotonic
// clock. The deadline is absolute, so a thread that is suspended during the
// pause and resumed after the deadline returns at once, and interruptions by
// signals do not restart the full pause. Takes no lock and allocates nothing:
// safe in a thread that may be suspended at any instruction.
void SleepMilliseconds(uint32_t milliseconds);

// The monotonic clock in nanoseconds. Async-signal-safe and lock-free
// (clock_gettime through the vDSO): cheap enough to read in a busy loop.
int64_t MonotonicNanoseconds();

// The processor time the calling thread has used, in nanoseconds
// (CLOCK_THREAD_CPUTIME_ID): exact to the moment of the call.
int64_t CurrentThreadCpuNanoseconds();

// Sleeps until the monotonic clock reads `deadline_ns` (clock_nanosleep
// with TIMER_ABSTIME); returns at once for a deadline already past. A
// signal, a suspension among them, only means waiting again for the same
// deadline. Takes no lock and allocates nothing.
void SleepUntilNanoseconds(int64_t deadline_ns);

}  // namespace tardix::platform
