// A realtime thread that runs past the soft RLIMIT_RTTIME without a pause:
// with the overrun handler it falls back to normal scheduling and the
// process goes on, however many times it happens, whoever set the limit,
// and whatever other signal arrives meanwhile; without it the signal ends
// the process. A SIGXCPU sent by another process changes nothing. Each row
// runs in a child process, which may give up root once its threads are
// realtime, as a program granted realtime by a service runs without
// privilege.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <semaphore>
#include <string>
#include <thread>

#include "platform/reserved_signals.h"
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
  // The bystander itself was counted past the limit (a host stalling the
  // virtual machine): the row says nothing this time and runs again.
  kBystanderOverranItself = 17,
  kDemotedBySignalFromOutside = 18,
  kNoOverrunSeen = 19,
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

bool DropRoot() { return setgid(65534) == 0 && setuid(65534) == 0; }

// A realtime thread that waits for its turn, then overruns.
class OverrunThread {
 public:
  OverrunThread() : thread_([this] { Run(); }) { ready_.acquire(); }
  ~OverrunThread() {
    if (thread_.joinable()) Overrun();
  }
  bool Realtime() const { return result_ != kNoRealtime; }
  pthread_t Handle() { return thread_.native_handle(); }
  // Lets the thread compute for `busy_us` without a pause, and waits for
  // it; its result code.
  int Overrun(int64_t busy_us = 0) {
    Go(busy_us);
    return Join();
  }
  void Go(int64_t busy_us) {
    busy_us_ = busy_us;
    go_.release();
  }
  int Join() {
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

constexpr int64_t kSoftUs = 20000;
constexpr int64_t kHardUs = 200000;
// Busy well past the hard limit: a thread still realtime then, or one that
// met a soft limit the kernel had raised, would be killed.
constexpr int64_t kPastTheHardLimitUs = 300000;

bool LimitIsBack(int64_t soft_us, int64_t hard_us) {
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  return limit.rlim_cur == static_cast<rlim_t>(soft_us) && limit.rlim_max == static_cast<rlim_t>(hard_us);
}

// One overrun by the calling thread; the process may give up root once the
// thread is realtime.
int OneOverrun(bool drop_root) {
  if (!BecomeRealtime()) return kNoRealtime;
  // Without root the thread may not clear the reset-on-fork flag again.
  if (drop_root && !DropRoot()) return kCannotDrop;
  ComputeFor(kPastTheHardLimitUs);
  if (SchedulingOf(0).policy != SCHED_OTHER) return kStillRealtime;
  return RealtimeOverruns() == 1 ? kSurvived : kNoOverrunCounted;
}

// The signal is meant for the process, and any thread of it could take it;
// the one that falls back must be the one that overran. Another realtime
// thread, computing a little and pausing as the load does, keeps its level.
int OnlyTheThreadThatOverranFallsBack() {
  std::atomic<bool> stop{false};
  std::atomic<int> bystander_id{0};
  std::binary_semaphore bystander_ready{0};
  std::thread bystander([&] {
    const bool realtime = BecomeRealtime();
    bystander_id.store(realtime ? CurrentThreadId() : -1);
    bystander_ready.release();
    const timespec pause{0, 1'000'000};
    while (realtime && !stop.load()) {
      ComputeFor(100);
      nanosleep(&pause, nullptr);
    }
  });
  bystander_ready.acquire();
  OverrunThread overrunning;
  const int result = overrunning.Overrun(kPastTheHardLimitUs);
  const CurrentScheduling bystander_scheduling = SchedulingOf(bystander_id.load());
  stop.store(true);
  bystander.join();
  if (bystander_id.load() < 0 || !overrunning.Realtime()) return kNoRealtime;
  if (result != kSurvived) return result;
  if (bystander_scheduling.policy != SCHED_FIFO) {
    // Two overruns counted: the bystander took one of its own.
    return RealtimeOverruns() == 2 ? kBystanderOverranItself : kBystanderDemoted;
  }
  return RealtimeOverruns() == 1 ? kSurvived : kNoOverrunCounted;
}

// A second overrun in the same process, after the kernel has raised the
// soft limit for the first: by the same thread once it is realtime again
// (as the next Start asks for its level again), or by another realtime
// thread (the other load thread, the window). Both must end in the
// fallback, and the soft limit must be back where it was set.
int TwoOverruns(bool drop_root, bool same_thread, int64_t soft_us, int64_t hard_us) {
  int results[2] = {kSurvived, kSurvived};
  if (same_thread) {
    for (int& result : results) {
      if (!BecomeRealtime()) return kNoRealtime;
      ComputeFor(kPastTheHardLimitUs);
      if (SchedulingOf(0).policy != SCHED_OTHER) result = kStillRealtime;
    }
  } else {
    OverrunThread first;
    OverrunThread second;
    if (!first.Realtime() || !second.Realtime()) return kNoRealtime;
    if (drop_root && !DropRoot()) return kCannotDrop;
    results[0] = first.Overrun(kPastTheHardLimitUs);
    results[1] = second.Overrun(kPastTheHardLimitUs);
  }
  for (const int result : results) {
    if (result != kSurvived) return result;
  }
  if (!LimitIsBack(soft_us, hard_us)) return kLimitNotRestored;
  return RealtimeOverruns() == 2 ? kSurvived : kNoOverrunCounted;
}

// A Stop (the suspend signal) reaches the first overrunning thread while
// its handler runs, and that thread then stays halted for a while; the
// second thread overruns meanwhile. The handler holds the Stop back until
// it has put the limit back and demoted the thread, so the second overrun
// is a SIGXCPU again, not the kill at the hard limit.
int TwoOverrunsWithAStopInsideTheHandler() {
  struct sigaction halt {};
  halt.sa_handler = [](int) {
    const timespec halted{0, 400'000'000};
    nanosleep(&halted, nullptr);
  };
  sigemptyset(&halt.sa_mask);
  if (sigaction(SuspendSignal(), &halt, nullptr) != 0) return kNoRealtime;
  // The handler waits before it puts the limit back, widening the window.
  DelayOverrunHandlingForTesting(50000);
  OverrunThread first;
  OverrunThread second;
  if (!first.Realtime() || !second.Realtime()) return kNoRealtime;
  first.Go(kPastTheHardLimitUs);
  // The kernel raises the soft limit as it sends the first SIGXCPU.
  bool seen = false;
  for (int wait = 0; wait < 20000 && !seen; ++wait) {
    seen = !LimitIsBack(kSoftUs, kHardUs);
    if (!seen) usleep(50);
  }
  if (!seen) return kNoOverrunSeen;
  pthread_kill(first.Handle(), SuspendSignal());
  second.Go(kPastTheHardLimitUs);
  const int results[2] = {first.Join(), second.Join()};
  for (const int result : results) {
    if (result != kSurvived) return result;
  }
  if (!LimitIsBack(kSoftUs, kHardUs)) return kLimitNotRestored;
  return RealtimeOverruns() == 2 ? kSurvived : kNoOverrunCounted;
}

// SIGXCPU from another process - to the process (kill -XCPU), queued
// (sigqueue), or aimed at a realtime thread (tgkill) - is no overrun: the
// process goes on and no thread loses its level.
int SignalsFromOutsideChangeNothing() {
  OverrunThread target;
  if (!target.Realtime()) return kNoRealtime;
  const pid_t self = getpid();
  kill(self, SIGXCPU);
  sigval value{};
  sigqueue(self, SIGXCPU, value);
  syscall(SYS_tgkill, self, static_cast<pid_t>(syscall(SYS_gettid)), SIGXCPU);
  pthread_kill(target.Handle(), SIGXCPU);
  usleep(20000);
  // The realtime thread, which may have taken any of them, still is.
  const int result = target.Overrun(0);
  if (result != kStillRealtime) return kDemotedBySignalFromOutside;
  return RealtimeOverruns() == 0 ? kSurvived : kDemotedBySignalFromOutside;
}

struct Row {
  const char* name;
  bool handler;
  // The runtime limit: set by the program (LimitRealtimeRuntime, after the
  // handler), or found already set, as one inherited from the parent is
  // (before the handler, which records it).
  bool limit_found = false;
  int64_t soft_us = kSoftUs;
  int64_t hard_us = kHardUs;
  std::function<int()> body;
  // How the child ends: exit kSurvived, or this signal.
  int killed_by = 0;
};

// Runs `row` in a child process; its wait status.
int RunChild(const Row& row) {
  const pid_t child = fork();
  if (child == 0) {
    if (row.limit_found) {
      rlimit limit{static_cast<rlim_t>(row.soft_us), static_cast<rlim_t>(row.hard_us)};
      if (setrlimit(RLIMIT_RTTIME, &limit) != 0) _exit(kNoLimit);
    }
    if (row.handler) FallBackToNormalOnRealtimeOverrun();
    if (!row.limit_found && !LimitRealtimeRuntime(row.soft_us, row.hard_us)) _exit(kNoLimit);
    _exit(row.body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

std::string Ending(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

const Row kRows[] = {
    {"the thread falls back, as root", true, false, kSoftUs, kHardUs, [] { return OneOverrun(false); }},
    {"the thread falls back, unprivileged", true, false, kSoftUs, kHardUs, [] { return OneOverrun(true); }},
    {"without the handler the signal ends the process", false, false, kSoftUs, kHardUs,
     [] { return OneOverrun(false); }, SIGXCPU},
    {"only the thread that overran falls back", true, false, kSoftUs, kHardUs, OnlyTheThreadThatOverranFallsBack},
    {"a second overrun by another thread, as root", true, false, kSoftUs, kHardUs,
     [] { return TwoOverruns(false, false, kSoftUs, kHardUs); }},
    {"a second overrun by another thread, unprivileged", true, false, kSoftUs, kHardUs,
     [] { return TwoOverruns(true, false, kSoftUs, kHardUs); }},
    // Without root, a thread that fell back cannot take realtime again (the
    // service does that for the program), so the same thread overruns twice
    // only as root.
    {"a second overrun by the same thread, as root", true, false, kSoftUs, kHardUs,
     [] { return TwoOverruns(false, true, kSoftUs, kHardUs); }},
    // Direct realtime under a limit the program was started with (prlimit,
    // or a terminal started from a program RealtimeKit served).
    {"an inherited limit, two overruns", true, true, 5000, kHardUs,
     [] { return TwoOverruns(false, false, 5000, kHardUs); }},
    {"a Stop inside the handler, then a second overrun", true, false, kSoftUs, kHardUs,
     TwoOverrunsWithAStopInsideTheHandler},
    {"SIGXCPU from outside", true, false, kSoftUs, kHardUs, SignalsFromOutsideChangeNothing},
};

// gtest names a failing row by its name, not its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class RealtimeOverrun : public ::testing::TestWithParam<Row> {};

TEST_P(RealtimeOverrun, EndsAsExpected) {
  if (!Privileged()) GTEST_SKIP() << "needs root for realtime scheduling and to drop privileges in a child";
  const Row& row = GetParam();
  int status = 0;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    status = RunChild(row);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == kBystanderOverranItself)) break;
    std::fprintf(stderr, "attempt %d: the bystander was itself counted past its limit; again\n", attempt);
  }
  if (row.killed_by != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << Ending(status);
    EXPECT_EQ(WTERMSIG(status), row.killed_by);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << Ending(status);
    EXPECT_EQ(WEXITSTATUS(status), kSurvived);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RealtimeOverrun, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tardix::platform
