// The clock functions against the system's own clocks.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tardix::platform {
namespace {

// One unit is 100 nanoseconds. The counter is read between two readings of the system clock and
// must lie between them, so no tolerance has to be guessed.
TEST(Clock, PerformanceCounterCountsTenMillionPerSecondOfTheMonotonicClock) {
  EXPECT_EQ(PerformanceCounterFrequency(), 10'000'000);
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  const int64_t counter = PerformanceCounter();
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &after);
  // Both bounds are cut down to whole units, for example 2 s and 345 ns to 20,000,003.
  const int64_t low = before.tv_sec * 10'000'000LL + before.tv_nsec / 100;
  const int64_t high = after.tv_sec * 10'000'000LL + after.tv_nsec / 100;
  EXPECT_GE(counter, low);
  EXPECT_LE(counter, high);
}

TEST(Clock, TickCountIsTheMonotonicMillisecondsCutTo32Bits) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened to 64 bits before multiplying; the final cast keeps the low 32 bits, which wrap about
  // every 49.7 days.
  const auto expected = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
  const uint32_t tick = TickCount();
  // Unsigned subtraction stays right across the wrap: expected 4,294,967,295 and tick 4 differ by
  // 5. A tick before the expected one gives a huge number and fails.
  EXPECT_LE(static_cast<uint32_t>(tick - expected), 1000u);
}

TEST(Clock, MillisecondsSinceUtcMidnightMatchesTheTimeOfDay) {
  const time_t seconds = time(nullptr);
  const int32_t ms = MillisecondsSinceUtcMidnight();
  tm utc{};
  gmtime_r(&seconds, &utc);
  // Whole seconds only, so 01:02:03 gives 3,723,000 and the real value may be up to 999 ms further
  // on. If midnight falls between the two readings, 86,399,000 against 5 differs by 86,398,995,
  // which the last check accepts.
  const int32_t expected = ((utc.tm_hour * 60 + utc.tm_min) * 60 + utc.tm_sec) * 1000;
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 86'400'000);
  // Within two seconds, or just across midnight.
  EXPECT_TRUE(std::abs(ms - expected) < 2000 || std::abs(ms - expected) > 86'398'000) << ms << " vs " << expected;
}

TEST(Clock, SleepLastsAtLeastItsTime) {
  const int64_t before = PerformanceCounter();
  SleepMilliseconds(2);
  // 20,000 units of 100 ns are the 2 ms asked for. There is no upper limit, as a busy system may
  // wake the thread late.
  EXPECT_GE(PerformanceCounter() - before, 20'000);
}

}  // namespace
}  // namespace tardix::platform
