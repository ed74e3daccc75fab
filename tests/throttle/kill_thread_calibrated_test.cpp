// The load generator in calibrated mode on real threads: it stops and
// starts as the factor's load does, switches mode between cycles, and
// keeps its duty table.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/wait_until.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

using namespace std::chrono_literals;
using testing_support::WaitUntil;

// Fills every factor's entry with the same duty, so the expected load does not depend on which
// factor a test sets.
DutyTable Duties(double duty) {
  DutyTable duties{};
  duties.fill(duty);
  return duties;
}

// An id of 0 means the thread has not yet run far enough to have one, so the ids are waited for
// before their sleep is checked. A failed ASSERT leaves only this helper; the calling test goes on
// with the failure recorded.
void WaitUntilAllAsleep(const TKillThread& generator) {
  ASSERT_TRUE(WaitUntil([&] {
    for (int id : generator.KernelThreadIds()) {
      if (id == 0) return false;
    }
    return true;
  }));
  for (int id : generator.KernelThreadIds()) ASSERT_TRUE(testing_support::WaitUntilAsleep(id)) << id;
}

TEST(TKillThreadCalibrated, StopHaltsAndStartResumesTheCalibratedLoad) {
  TKillThread generator;
  generator.UseCalibratedDuties(Duties(0.5));
  ASSERT_TRUE(generator.CalibratedMode());
  generator.SetFactor(40);
  generator.Start();
  // The count is a total over the load threads: with 4 threads this waits for 12 cycles, which
  // need not be spread evenly among them.
  ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() >= 3 * generator.ThreadCount(); }));
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(generator.Stop());
    EXPECT_TRUE(generator.Suspended());
    WaitUntilAllAsleep(generator);
    // Both samples are taken only after every thread is asleep; a thread still on its way into the
    // wait would add processor time and fail the comparison below.
    const uint64_t cycles = generator.CyclesCompleted();
    const int64_t used = generator.ProcessorTimeNs();
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(generator.CyclesCompleted(), cycles) << "round " << round;
    EXPECT_EQ(generator.ProcessorTimeNs(), used) << "no processor time while stopped, round " << round;
    generator.Start();
    ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() > cycles + generator.ThreadCount(); }));
  }
  generator.ShutDown();
  EXPECT_TRUE(generator.ShutDownBegun());
}

// Neither switch is wrapped in a Stop and Start, so the threads must pick up the new mode while
// they keep cycling. The factor stays at 10 and is what applies again once the table is taken
// away.
TEST(TKillThreadCalibrated, TheModeSwitchesWhileRunningBothWays) {
  TKillThread generator;
  generator.SetFactor(10);
  generator.Start();
  ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() >= generator.ThreadCount(); }));
  for (int round = 0; round < 3; ++round) {
    generator.UseCalibratedDuties(Duties(0.2));
    uint64_t cycles = generator.CyclesCompleted();
    // A cycle already under way at the switch may still finish in the old mode. With 4 threads
    // this asks for at least 17 further cycles, so later ones must have begun after the switch.
    ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() > cycles + 4 * generator.ThreadCount(); }));
    generator.UseCalibratedDuties(std::nullopt);
    EXPECT_FALSE(generator.CalibratedMode());
    cycles = generator.CyclesCompleted();
    // More new cycles than threads means some thread finished two, and the second of them began
    // after the table was removed.
    ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() > cycles + generator.ThreadCount(); }));
  }
  ASSERT_TRUE(generator.Stop());
  generator.ShutDown();
}

// Factor 98 would load the processors almost fully, so a low share shows that the table's zero
// decides and the factor does not.
TEST(TKillThreadCalibrated, ADutyOfZeroLeavesTheProcessorsAlone) {
  TKillThread generator;
  generator.UseCalibratedDuties(Duties(0.0));
  generator.SetFactor(98);
  generator.Start();
  ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() >= generator.ThreadCount(); }));
  const int64_t used = generator.ProcessorTimeNs();
  const auto began = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(300ms);
  const double wall_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - began).count();
  // The divisor is the wall time of all threads together: 4 threads over 300 ms make 1.2 s, so the
  // limit of 0.1 allows 120 ms of processor time in total.
  const double share = static_cast<double>(generator.ProcessorTimeNs() - used) / (wall_ns * generator.ThreadCount());
  EXPECT_LT(share, 0.1) << "waking once a period costs far less than the factor's 98";
  ASSERT_TRUE(generator.Stop());
}

TEST(TKillThreadCalibrated, TheTableIsKeptAndNothingChangesAfterShutDown) {
  TKillThread generator(std::vector<int>{});
  EXPECT_FALSE(generator.CalibratedMode());
  EXPECT_EQ(generator.CalibratedDuties(), std::nullopt);
  DutyTable duties{};
  // Each entry gets its own value, for example 0.5 at factor 50, so a table returned shifted or
  // only partly filled would not compare equal.
  for (std::size_t factor = 0; factor < duties.size(); ++factor) duties[factor] = static_cast<double>(factor) / 100;
  generator.UseCalibratedDuties(duties);
  EXPECT_TRUE(generator.CalibratedMode());
  EXPECT_EQ(generator.CalibratedDuties(), duties);
  generator.UseCalibratedDuties(std::nullopt);
  EXPECT_FALSE(generator.CalibratedMode());
  EXPECT_EQ(generator.CalibratedDuties(), std::nullopt);
  generator.ShutDown();
  // The table was removed before the shut down, so a call that still took effect here would turn
  // the mode back on.
  generator.UseCalibratedDuties(duties);
  EXPECT_FALSE(generator.CalibratedMode()) << "a closing program's load keeps its mode";
}

}  // namespace
}  // namespace tardix
