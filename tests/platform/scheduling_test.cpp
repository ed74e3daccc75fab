// The realtime class and thread levels, granted fully (as root) and in part
// or not at all (in a child process that gives up root with an rtprio
// limit).
#include "platform/scheduling.h"
#include "tests/support/realtime_privilege.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace tardix::platform {
namespace {

using testing_support::Privileged;

// Kept apart from the small codes the checks return, so the tests with a nonzero limit can skip
// where the host forbids raising it.
constexpr int kCannotSetLimit = 90;

// Runs `check` in a child process that keeps rtprio limit `limit` and has
// given up root; returns the child's exit code (0: every check held).
int RunUnprivileged(rlim_t limit, const std::function<int()>& check) {
  // The drop to another user cannot be undone, so it happens in a child and the test process stays
  // root. The child leaves through _exit, which runs none of the exit handlers and flushes none of
  // the buffers copied from the parent.
  const pid_t child = fork();
  if (child == 0) {
    rlimit rt{limit, limit};
    // The limit comes first, while the child still has the privilege to raise it; soft and hard
    // are equal, so the check cannot raise it further.
    if (setrlimit(RLIMIT_RTPRIO, &rt) != 0) _exit(kCannotSetLimit);
    // The group goes before the user: once the user id is no longer root, setgid would be refused.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(91);
    _exit(check());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code; 99 keeps it from passing as 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(Scheduling, FullGrantPutsTheGuiAboveTheLoadAndNothingCreatedLaterInheritsIt) {
  if (!Privileged()) GTEST_SKIP() << "needs CAP_SYS_NICE";
  // A thread of its own takes the realtime level, so the thread running the tests keeps its
  // scheduling. ASSERT_TRUE in here leaves only this lambda.
  std::thread([] {
    const RealtimeGrant grant = EnterRealtimeClass();
    EXPECT_EQ(grant.levels, kFullRealtime);
    EXPECT_EQ(grant.levels.time_critical, 31);
    EXPECT_EQ(grant.levels.above_normal, 25);

    ASSERT_TRUE(SetCurrentThreadLevel(ThreadLevel::TimeCritical));
    const CurrentScheduling gui = SchedulingOf(0);
    EXPECT_EQ(gui.policy, SCHED_FIFO);
    EXPECT_EQ(gui.priority, 31);

    CurrentScheduling load;
    CurrentScheduling spawned;
    std::thread([&] {
      // Read before the thread sets its own level, so it shows what creation alone gave it. Linux
      // threads otherwise start with their creator's policy.
      spawned = SchedulingOf(0);
      SetCurrentThreadLevel(ThreadLevel::AboveNormal);
      load = SchedulingOf(0);
    }).join();
    EXPECT_EQ(spawned.policy, SCHED_OTHER) << "a thread made by the GUI thread must not inherit realtime";
    EXPECT_EQ(load.policy, SCHED_FIFO);
    EXPECT_EQ(load.priority, 25);
    SetCurrentThreadLevel(ThreadLevel::Normal);
  }).join();
}

// What the user is told of a refusal is worded, and tested, with the
// choice of scheduling (throttle/load_scheduling.h).
TEST(Scheduling, RefusedRealtimeGivesNormalLevels) {
  if (!Privileged()) GTEST_SKIP() << "needs root to drop privileges in a child";
  // Lowering the limit to 0 needs no privilege, so there is no skip for kCannotSetLimit here: code
  // 90 would be a failure.
  const int result = RunUnprivileged(0, [] {
    const RealtimeGrant grant = EnterRealtimeClass();
    if (grant.levels != RealtimeLevels{} || grant.ceiling != 0) return 1;
    SetCurrentThreadLevel(ThreadLevel::TimeCritical);
    if (SchedulingOf(0).policy != SCHED_OTHER) return 4;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

TEST(Scheduling, APartialRtprioLimitKeepsBothLevelsInsideItGuiAbove) {
  if (!Privileged()) GTEST_SKIP() << "needs root to drop privileges in a child";
  const int result = RunUnprivileged(20, [] {
    const RealtimeGrant grant = EnterRealtimeClass();
    // The six steps between the full levels, 31 and 25, are kept under the lower ceiling: 20 and
    // 20 - 6 = 14.
    if (grant.levels == kFullRealtime || grant.levels.time_critical != 20 || grant.levels.above_normal != 14) return 1;
    if (grant.ceiling != 20) return 2;
    if (!SetCurrentThreadLevel(ThreadLevel::TimeCritical)) return 3;
    const CurrentScheduling gui = SchedulingOf(0);
    if (gui.policy != SCHED_FIFO || gui.priority != 20) return 4;
    return 0;
  });
  if (result == kCannotSetLimit) GTEST_SKIP() << "raising the rtprio limit needs CAP_SYS_RESOURCE";
  EXPECT_EQ(result, 0);
}

// Two distinct levels need priorities 2 and 1 at least, as SCHED_FIFO starts at 1. The grant still
// reports the ceiling of 1 that it found.
TEST(Scheduling, ALimitTooLowForTwoLevelsGivesNone) {
  if (!Privileged()) GTEST_SKIP() << "needs root to drop privileges in a child";
  const int result = RunUnprivileged(1, [] {
    const RealtimeGrant grant = EnterRealtimeClass();
    return grant.levels == RealtimeLevels{} && grant.ceiling == 1 ? 0 : 1;
  });
  if (result == kCannotSetLimit) GTEST_SKIP() << "raising the rtprio limit needs CAP_SYS_RESOURCE";
  EXPECT_EQ(result, 0);
}

TEST(Scheduling, LevelsWithinACeilingKeepTheGuiAboveTheLoad) {
  struct Row {
    int ceiling;
    int time_critical;
    int above_normal;
  };
  // Ceilings above 31 are cut to 31. Below that the lower level stays six under, but not below 1:
  // ceiling 6 would give 0 and gets 1. Under 2 there is no room for both, so both are 0.
  for (const Row row : {Row{99, 31, 25}, Row{31, 31, 25}, Row{30, 30, 24}, Row{20, 20, 14}, Row{6, 6, 1},
                        Row{2, 2, 1}, Row{1, 0, 0}, Row{0, 0, 0}, Row{-1, 0, 0}}) {
    const RealtimeLevels levels = LevelsWithin(row.ceiling);
    EXPECT_EQ(levels.time_critical, row.time_critical) << "ceiling " << row.ceiling;
    EXPECT_EQ(levels.above_normal, row.above_normal) << "ceiling " << row.ceiling;
  }
}

}  // namespace
}  // namespace tardix::platform
