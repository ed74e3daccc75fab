// A realtime thread that runs past the soft RLIMIT_RTTIME without a pause:
// with the overrun handler it falls back to normal scheduling and the
// process goes on, however many times it happens; without it the signal
// ends the process. Each case runs in a child process, which may give up
// root once its threads are realtime, as a program granted realtime by a
// service runs without privilege.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <semaphore>
#include <thread>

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
  kLimitNotRestored = 15,
  kBystanderDemoted = 16,
};

// Takes SCHED_FIFO with reset-on-fork for the calling thread, then blocks
// for a moment: a blocking call starts the thread's runtime count afresh,
// as the halt a granted load thread waits in does.
bool BecomeRealtime() {
  sched_param param{};
  param.sched_priority = 5;
  if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) return false;
  const timespec moment{0, 1'000'000};
  nanosleep(&moment, nullptr);
  return true;
}

// Computes for `busy_us` of processor time without a pause.
void ComputeFor(int64_t busy_us) {
  const int64_t start = ThreadCpuMicroseconds();
  volatile uint64_t sink = 0;
  while (ThreadCpuMicroseconds() - start < busy_us) sink = sink + 1;
}

// A realtime thread that waits for its turn, then overruns.
class OverrunThread {
 public:
  OverrunThread() : thread_([this] { Run(); }) { ready_.acquire(); }
  ~OverrunThread() {
    if (thread_.joinable()) Overrun();
  }
  bool Realtime() const { return result_ != kNoRealtime; }
  // Lets the thread compute for `busy_us` without a pause; its result code.
  int Overrun(int64_t busy_us = 0) {
    busy_us_ = busy_us;
    go_.release();
    thread_.join();
    return result_;
  }

 private:
  void Run() {
    if (!BecomeRealtime()) result_ = kNoRealtime;
    ready_.release();
    go_.acquire();  // a blocking wait: the runtime count starts afresh
    if (result_ == kNoRealtime) return;
    ComputeFor(busy_us_);
    if (SchedulingOf(0).policy != SCHED_OTHER) result_ = kStillRealtime;
  }

  std::binary_semaphore ready_{0};
  std::binary_semaphore go_{0};
  int64_t busy_us_ = 0;
  int result_ = kSurvived;
  std::thread thread_;
};

// In a child: the thread takes SCHED_FIFO with reset-on-fork (as a service
// grant sets it), may give up root, then computes for `busy_us` of
// processor time without a pause. Returns the child's wait status.
int RunOverrun(bool handler, bool drop_root, int64_t soft_us, int64_t hard_us, int64_t busy_us) {
  const pid_t child = fork();
  if (child == 0) {
    if (handler) FallBackToNormalOnRealtimeOverrun();
    if (!LimitRealtimeRuntime(soft_us, hard_us)) _exit(kNoLimit);
    if (!BecomeRealtime()) _exit(kNoRealtime);
    // Without root the thread may not clear the reset-on-fork flag again.
    if (drop_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDrop);
    ComputeFor(busy_us);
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

// The signal is meant for the process, and any thread of it could take it;
// the one that falls back must be the one that overran. Another realtime
// thread, computing a little and pausing as the load does, keeps its level.
TEST(RealtimeOverrun, OnlyTheThreadThatOverranFallsBack) {
  if (!Privileged()) GTEST_SKIP() << "needs root for realtime scheduling";
  const pid_t child = fork();
  if (child == 0) {
    FallBackToNormalOnRealtimeOverrun();
    if (!LimitRealtimeRuntime(20000, 200000)) _exit(kNoLimit);
    std::atomic<bool> stop{false};
    std::atomic<int> bystander_id{0};
    std::binary_semaphore bystander_ready{0};
    std::thread bystander([&] {
      const bool realtime = BecomeRealtime();
      bystander_id.store(realtime ? CurrentThreadId() : -1);
      bystander_ready.release();
      const timespec pause{0, 1'000'000};
      while (realtime && !stop.load()) {
        ComputeFor(2000);
        nanosleep(&pause, nullptr);
      }
    });
    bystander_ready.acquire();
    OverrunThread overrunning;
    const int result = overrunning.Overrun(300000);
    const CurrentScheduling bystander_scheduling = SchedulingOf(bystander_id.load());
    stop.store(true);
    bystander.join();
    if (bystander_id.load() < 0 || !overrunning.Realtime()) _exit(kNoRealtime);
    if (result != kSurvived) _exit(result);
    if (bystander_scheduling.policy != SCHED_FIFO) _exit(kBystanderDemoted);
    _exit(RealtimeOverruns() == 1 ? kSurvived : kNoOverrunCounted);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), kSurvived);
}

// A second overrun in the same process, after the kernel has raised the
// soft limit for the first: by the same thread once it is realtime again
// (as the next Start asks for its level again), or by another realtime
// thread (the other load thread, the window). Both overruns must end in the
// fallback, and the soft limit must be back where it was set.
TEST(RealtimeOverrun, ASecondOverrunFallsBackAgainInsteadOfEndingTheProcess) {
  if (!Privileged()) GTEST_SKIP() << "needs root for realtime scheduling and to drop privileges in a child";
  struct Case {
    const char* name;
    bool drop_root;
    bool same_thread;
  };
  // Without root, a thread that fell back cannot take realtime again (the
  // service does that for the program), so the same thread overruns twice
  // only as root.
  const Case cases[] = {
      {"another thread, as root", false, false},
      {"another thread, unprivileged", true, false},
      {"the same thread again, as root", false, true},
  };
  constexpr int64_t kSoftUs = 20000;
  constexpr int64_t kHardUs = 200000;
  // Each overrun computes past the hard limit: one that met the raised soft
  // limit instead of the one set would be killed.
  constexpr int64_t kBusyUs = 300000;
  for (const Case& c : cases) {
    const pid_t child = fork();
    if (child == 0) {
      FallBackToNormalOnRealtimeOverrun();
      if (!LimitRealtimeRuntime(kSoftUs, kHardUs)) _exit(kNoLimit);
      int results[2] = {kSurvived, kSurvived};
      if (c.same_thread) {
        for (int& result : results) {
          if (!BecomeRealtime()) _exit(kNoRealtime);
          ComputeFor(kBusyUs);
          if (SchedulingOf(0).policy != SCHED_OTHER) result = kStillRealtime;
        }
      } else {
        OverrunThread first;
        OverrunThread second;
        if (!first.Realtime() || !second.Realtime()) _exit(kNoRealtime);
        if (c.drop_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDrop);
        results[0] = first.Overrun(kBusyUs);
        results[1] = second.Overrun(kBusyUs);
      }
      for (const int result : results) {
        if (result != kSurvived) _exit(result);
      }
      rlimit limit{};
      getrlimit(RLIMIT_RTTIME, &limit);
      if (limit.rlim_cur != static_cast<rlim_t>(kSoftUs) || limit.rlim_max != static_cast<rlim_t>(kHardUs)) {
        _exit(kLimitNotRestored);
      }
      _exit(RealtimeOverruns() == 2 ? kSurvived : kNoOverrunCounted);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), kSurvived) << c.name;
    }
  }
}

}  // namespace
}  // namespace tardix::platform
