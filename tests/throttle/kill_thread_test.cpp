// The load generator on real threads: paused creation, start, stop, shut
// down, one bound thread per processor.
#include "throttle/kill_thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/processors.h"
#include "platform/scheduling.h"
#include "tests/support/wait_until.h"

namespace tardix {
namespace {

using namespace std::chrono_literals;

using testing_support::WaitUntil;

// After Stop, each suspend handler still runs a few instructions into its
// wait; sample processor time only once every thread is asleep.
void WaitUntilAllAsleep(const TKillThread& generator) {
  // A thread has an id once it has run its first instructions.
  ASSERT_TRUE(WaitUntil([&] {
    for (int id : generator.KernelThreadIds()) {
      if (id == 0) return false;
    }
    return true;
  }));
  for (int id : generator.KernelThreadIds()) ASSERT_TRUE(testing_support::WaitUntilAsleep(id)) << id;
}

// A thread's directory under /proc/self/task goes away when the thread ends, which tells an ended
// thread from one that is only halted.
bool ThreadExists(int kernel_id) {
  struct stat info {};
  return stat(("/proc/self/task/" + std::to_string(kernel_id)).c_str(), &info) == 0;
}

// The threads exist from construction but wait at a gate, so they have ids and can be seen asleep
// while their cycle count is still 0.
TEST(TKillThread, CreatedPausedWithOneThreadPerAllowedProcessorAndNothingRuns) {
  TKillThread generator;
  EXPECT_EQ(generator.ThreadCount(), platform::AllowedProcessors().size());
  EXPECT_TRUE(generator.Suspended());
  EXPECT_EQ(generator.Factor(), 0);
  WaitUntilAllAsleep(generator);  // in their start gate
  const int64_t used = generator.ProcessorTimeNs();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(generator.CyclesCompleted(), 0u);
  EXPECT_EQ(generator.ProcessorTimeNs(), used);
}

TEST(TKillThread, StartRunsEveryThreadAndStopHaltsThemAll) {
  TKillThread generator;
  generator.SetFactor(5);
  generator.Start();
  EXPECT_FALSE(generator.Suspended());
  // This is a total: with 4 threads it waits for 8 cycles, whichever threads complete them.
  ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() >= 2 * generator.ThreadCount(); }));

  for (int round = 0; round < 5; ++round) {
    generator.Stop();
    EXPECT_TRUE(generator.Suspended());
    // The cycles are read straight after Stop, before the threads are known to be asleep, so no
    // cycle may complete once Stop has returned. Processor time is read later, because the
    // handlers still use a little on their way into the wait.
    const uint64_t cycles = generator.CyclesCompleted();
    WaitUntilAllAsleep(generator);
    const int64_t used = generator.ProcessorTimeNs();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(generator.CyclesCompleted(), cycles) << "round " << round;
    EXPECT_EQ(generator.ProcessorTimeNs(), used) << "no processor time while stopped, round " << round;

    generator.Start();
    EXPECT_FALSE(generator.Suspended());
    ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() > cycles; }));
  }
  generator.Stop();
}

// A running generator is shut down by letting its threads finish, so afterwards the cycle count is
// at least one for each thread and their ids are gone. Compare the stopped case below, where the
// threads stay.
TEST(TKillThread, ShutDownWhileRunningWaitsForEachThreadToFinishItsCycle) {
  TKillThread generator;
  generator.SetFactor(20);
  generator.Start();
  std::this_thread::sleep_for(3ms);
  generator.ShutDown();
  EXPECT_TRUE(generator.ShutDownBegun());
  EXPECT_GE(generator.CyclesCompleted(), generator.ThreadCount()) << "every thread ended after a whole cycle";
  for (int id : generator.KernelThreadIds()) EXPECT_FALSE(ThreadExists(id)) << "thread " << id;
}

// Threads halted in the middle of a cycle are left where they are: resuming them to end would add
// processor time and cycles. That is why the last check expects them to exist still.
TEST(TKillThread, ShutDownWhileStoppedDiscardsWithoutRunningAgain) {
  TKillThread generator;
  generator.SetFactor(20);
  generator.Start();
  ASSERT_TRUE(WaitUntil([&] { return generator.CyclesCompleted() > 0; }));
  generator.Stop();
  const uint64_t cycles = generator.CyclesCompleted();
  WaitUntilAllAsleep(generator);
  const int64_t used = generator.ProcessorTimeNs();
  generator.ShutDown();
  generator.Start();  // a late start, as from a launch racing the close
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(generator.Suspended());
  EXPECT_EQ(generator.CyclesCompleted(), cycles);
  EXPECT_EQ(generator.ProcessorTimeNs(), used);
  for (int id : generator.KernelThreadIds()) EXPECT_TRUE(ThreadExists(id)) << "discarded, not ended";
}

// The threads have never left their start gate here, so ShutDown must not wait for a cycle to
// finish. The Start after it must not open the gate either.
TEST(TKillThread, ShutDownBeforeTheFirstStartReturnsAndNothingEverRuns) {
  TKillThread generator;
  generator.ShutDown();
  generator.Start();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(generator.CyclesCompleted(), 0u);
  EXPECT_TRUE(generator.Suspended());
}

TEST(TKillThread, TheFactorFollowsSetFactorUntilShutDownBegins) {
  TKillThread generator(std::vector<int>{});  // no load threads: only the marks change
  generator.SetFactor(7);
  EXPECT_EQ(generator.Factor(), 7);
  generator.ShutDown();
  generator.SetFactor(9);
  EXPECT_EQ(generator.Factor(), 7);
}

// Depending on timing, the Stop falls before, during or after the shut down, so the threads may
// end or be left halted. Only what holds in each order is checked: both calls return and the shut
// down stays begun. Twenty rounds give the different orders a chance to occur.
TEST(TKillThread, AStopRacingShutDownNeitherHangsNorRestarts) {
  for (int round = 0; round < 20; ++round) {
    TKillThread generator;
    generator.SetFactor(2);
    generator.Start();
    std::thread racer([&] { generator.Stop(); });
    generator.ShutDown();
    racer.join();
    generator.Start();
    EXPECT_TRUE(generator.ShutDownBegun());
  }
}

TEST(TKillThread, LoadThreadsAreBoundToTheirProcessorsAtTheLoadLevel) {
  // The realtime class is entered before the generator is built, because the load threads take
  // their level as soon as they run.
  const platform::RealtimeGrant grant = platform::EnterRealtimeClass();
  TKillThread generator;
  generator.SetFactor(1);
  generator.Start();
  // Each thread sets its level as its first act, and may start late on a
  // busy machine: another thread's cycles say nothing about it.
  const int expected_policy = grant.levels.above_normal > 0 ? SCHED_FIFO : SCHED_OTHER;
  // The result is not checked here; if a thread is late, the expectations below fail for that
  // thread and say which one it was.
  WaitUntil([&] {
    for (int id : generator.KernelThreadIds()) {
      if (id == 0 || platform::SchedulingOf(id).policy != expected_policy) return false;
    }
    return generator.CyclesCompleted() > 0;
  });
  const std::vector<int> processors = platform::AllowedProcessors();
  const std::vector<int> ids = generator.KernelThreadIds();
  ASSERT_EQ(ids.size(), processors.size());
  // Ids and processors are matched by position: load thread i must be bound to the i-th allowed
  // processor and to no other.
  for (size_t i = 0; i < ids.size(); ++i) {
    cpu_set_t set;
    // This has to come before the affinity call, where an id of 0 means the calling thread and
    // would give the test's own processors.
    ASSERT_NE(ids[i], 0) << "load thread " << i << " never ran";
    ASSERT_EQ(sched_getaffinity(ids[i], sizeof set, &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(processors[i], &set));
    const platform::CurrentScheduling scheduling = platform::SchedulingOf(ids[i]);
    // Without a realtime grant the load runs under normal scheduling, so only the policy is
    // compared there; the binding to one processor is required either way.
    if (grant.levels.above_normal > 0) {
      EXPECT_EQ(scheduling.policy, SCHED_FIFO);
      EXPECT_EQ(scheduling.priority, grant.levels.above_normal);
    } else {
      EXPECT_EQ(scheduling.policy, SCHED_OTHER);
    }
  }
  generator.Stop();
}

}  // namespace
}  // namespace tardix
