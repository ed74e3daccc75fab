// A realtime thread that runs past the soft RLIMIT_RTTIME without a pause:
// with the overrun handler it falls back to normal scheduling and the
// process goes on; without it the signal ends the process. Each case runs
// in a child process, which may give up root first (keeping an rtprio
// limit), as a program granted realtime by a service does.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/scheduling.h"
#include "tests/support/realtime_privilege.h"

namespace tardix::platform {
namespace {

using testing_support::Privileged;

int64_t ThreadCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

enum ChildResult {
  kSurvived = 0,
  kNoRealtime = 10,
  kStillRealtime = 11,
  kNoOverrunCounted = 12,
  kCannotDrop = 13,
  kNoLimit = 14,
};

// In a child: the thread takes SCHED_FIFO with reset-on-fork (as a service
// grant sets it), may give up root, then computes for `busy_us` of
// processor time without a pause. Returns the child's wait status.
int RunOverrun(bool handler, bool drop_root, int64_t soft_us, int64_t hard_us, int64_t busy_us) {
  const pid_t child = fork();
  if (child == 0) {
    if (handler) FallBackToNormalOnRealtimeOverrun();
    if (!LimitRealtimeRuntime(soft_us, hard_us)) _exit(kNoLimit);
    sched_param param{};
    param.sched_priority = 5;
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) _exit(kNoRealtime);
    // Without root the thread may not clear the reset-on-fork flag again.
    if (drop_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDrop);
    const int64_t start = ThreadCpuMicroseconds();
    volatile uint64_t sink = 0;
    while (ThreadCpuMicroseconds() - start < busy_us) sink = sink + 1;
    if (SchedulingOf(0).policy != SCHED_OTHER) _exit(kStillRealtime);
    _exit(RealtimeOverruns() == 1 ? kSurvived : kNoOverrunCounted);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(RealtimeOverrun, TheThreadFallsBackToNormalAndTheProcessGoesOn) {
  if (!Privileged()) GTEST_SKIP() << "needs root for realtime scheduling and to drop privileges in a child";
  struct Case {
    const char* name;
    bool drop_root;
  };
  for (const Case& c : {Case{"as root", false}, Case{"unprivileged", true}}) {
    // Busy well past the hard limit: a thread still realtime by then is killed.
    const int status = RunOverrun(true, c.drop_root, 20000, 200000, 400000);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), kSurvived) << c.name;
  }
}

TEST(RealtimeOverrun, WithoutTheHandlerTheSignalEndsTheProcess) {
  if (!Privileged()) GTEST_SKIP() << "needs root for realtime scheduling";
  const int status = RunOverrun(false, false, 20000, 200000, 400000);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGXCPU);
}

}  // namespace
}  // namespace tardix::platform
