// POSIX implementation of platform/clock.h. Only POSIX code lives here.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace tardix::platform {
namespace {

timespec Now(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);  // cannot fail for these clocks (clock_gettime(2))
  return now;
}

}  // namespace

int64_t PerformanceCounterFrequency() { return kPerformanceCounterRate; }

int64_t PerformanceCounter() {
  const timespec now = Now(CLOCK_MONOTONIC);
  constexpr int64_t kNanosecondsPerCount = 1'000'000'000 / kPerformanceCounterRate;
  return static_cast<int64_t>(now.tv_sec) * kPerformanceCounterRate + now.tv_nsec / kNanosecondsPerCount;
}

uint32_t TickCount() {
  const timespec now = Now(CLOCK_MONOTONIC);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
  return static_cast<uint32_t>(ms);
}

int32_t MillisecondsSinceUtcMidnight() {
  const timespec now = Now(CLOCK_REALTIME);
  const int64_t seconds_today = static_cast<int64_t>(now.tv_sec) % 86'400;
  return static_cast<int32_t>(seconds_today * 1000 + now.tv_nsec / 1'000'000);
}

void SleepMilliseconds(uint32_t milliseconds) {
  timespec deadline = Now(CLOCK_MONOTONIC);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  // clock_nanosleep returns the error number; with TIMER_ABSTIME a signal
  // (a suspension among them) just means waiting again for the same deadline.
  // Keep errno as it was: this may run between a signal handler's saves.
  const int saved_errno = errno;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  errno = saved_errno;
}

int64_t MonotonicNanoseconds() {
  const timespec now = Now(CLOCK_MONOTONIC);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t CurrentThreadCpuNanoseconds() {
  const timespec now = Now(CLOCK_THREAD_CPUTIME_ID);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntilNanoseconds(int64_t deadline_ns) {
  if (deadline_ns <= 0) return;  // long past: the clock starts at boot
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
  const int saved_errno = errno;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  errno = saved_errno;
}

}  // namespace tardix::platform
