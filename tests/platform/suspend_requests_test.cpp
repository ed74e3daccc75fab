// Suspensions whose signal is refused, lost or sent by someone else: the
// request is sent again, a stray signal halts nothing, and a suspension that
// cannot be reached says so instead of claiming it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/reserved_signals.h"
#include "platform/suspendable_thread.h"
#include "tests/support/hang_guard.h"
#include "tests/support/counting_body.h"
#include "tests/support/wait_until.h"

namespace tardix::platform {
namespace {

using namespace std::chrono_literals;
using testing_support::WaitUntil;
using testing_support::WaitUntilAsleep;

using testing_support::Counter;
using testing_support::CountUntilStopped;

// In front of the real sender: the first `drop` requests are swallowed
// (reported as sent, as a lost signal is), then `refuse` are refused with
// `error`; with `refuse_all` every one is refused.
class ScriptedSender : public SuspendRequestSender {
 public:
  int Send(SuspendableThread& thread) override {
    sends.fetch_add(1);
    if (drop.load() > 0) {
      drop.fetch_sub(1);
      return 0;
    }
    if (refuse_all.load()) return error.load();
    if (refuse.load() > 0) {
      refuse.fetch_sub(1);
      return error.load();
    }
    return SystemSuspendRequestSender().Send(thread);
  }

  std::atomic<int> drop{0};
  std::atomic<int> refuse{0};
  std::atomic<int> error{EAGAIN};
  std::atomic<bool> refuse_all{false};
  std::atomic<int> sends{0};
};

bool Halted(SuspendableThread& thread, Counter& counter) {
  if (!WaitUntilAsleep(thread.KernelId())) return false;
  const uint64_t steps = counter.steps.load();
  const int64_t used = thread.ProcessorTimeNs();
  std::this_thread::sleep_for(5ms);
  return counter.steps.load() == steps && thread.ProcessorTimeNs() == used;
}

bool Runs(SuspendableThread& thread, Counter& counter) {
  const uint64_t steps = counter.steps.load();
  const int64_t used = thread.ProcessorTimeNs();
  return WaitUntil([&] { return counter.steps.load() > steps + 1000 && thread.ProcessorTimeNs() > used + 1'000'000; });
}

struct Running {
  Counter counter;
  std::unique_ptr<SuspendableThread> thread;

  explicit Running(SuspendRequestSender* sender = nullptr) {
    thread = SuspendableThread::CreateSuspended(&CountUntilStopped, &counter, -1, "suspend-test", sender);
    if (!thread) return;
    thread->Resume();
    WaitUntil([&] { return counter.steps.load() > 1000 && thread->KernelId() != 0; });
  }
  ~Running() {
    if (!thread) return;
    counter.stop = true;
    while (thread->Resume() > 1) {
    }
    thread->WaitFor();
  }
};

struct RecoveredCase {
  const char* name;
  int drop;
  int refuse;
};

TEST(SuspendRequests, ALostOrRefusedRequestIsSentAgainUntilTheThreadHalts) {
  const RecoveredCase cases[] = {
      {"one request lost", 1, 0},
      {"three requests lost", 3, 0},
      {"one request refused (queue full)", 0, 1},
      {"four requests refused", 0, 4},
      {"lost, then refused", 2, 2},
  };
  for (const RecoveredCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSender sender;
    Running running(&sender);
    ASSERT_TRUE(running.thread);
    sender.drop = c.drop;
    sender.refuse = c.refuse;
    EXPECT_EQ(running.thread->Suspend(), 0);
    // One more each time the answer is slower than the resend interval.
    EXPECT_GE(running.thread->SuspendResends(), static_cast<uint64_t>(c.drop + c.refuse));
    EXPECT_EQ(sender.sends.load(), 1 + static_cast<int>(running.thread->SuspendResends()));
    EXPECT_TRUE(Halted(*running.thread, running.counter));
    EXPECT_EQ(running.thread->Resume(), 1);
    EXPECT_TRUE(Runs(*running.thread, running.counter));
  }
}

struct GiveUpCase {
  const char* name;
  int error;
  bool resent;  // whether waiting could help, so the request goes again
};

TEST(SuspendRequests, ASuspensionThatNeverArrivesIsReportedAndLeavesTheThreadRunning) {
  const GiveUpCase cases[] = {
      {"queue full every time", EAGAIN, true},
      {"no such signal", EINVAL, false},
  };
  for (const GiveUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSender sender;
    Running running(&sender);
    ASSERT_TRUE(running.thread);
    sender.refuse_all = true;
    sender.error = c.error;
    EXPECT_EQ(running.thread->Suspend(), -1);
    EXPECT_EQ(running.thread->SuspendResends() > 0, c.resent);
    EXPECT_EQ(running.thread->Resume(), 0) << "the count is back where it was";
    EXPECT_TRUE(Runs(*running.thread, running.counter));

    // The same thread halts as soon as the signal goes through again.
    sender.refuse_all = false;
    EXPECT_EQ(running.thread->Suspend(), 0);
    EXPECT_TRUE(Halted(*running.thread, running.counter));
    EXPECT_EQ(running.thread->Resume(), 1);
    EXPECT_TRUE(Runs(*running.thread, running.counter));
  }
}

TEST(SuspendRequests, AWithdrawnRequestWhoseSignalArrivesLateHaltsNothing) {
  // Every request is swallowed, then one real signal comes after Suspend
  // gave up: like a signal a tracer held past the limit.
  ScriptedSender sender;
  Running running(&sender);
  ASSERT_TRUE(running.thread);
  sender.drop = 1'000'000;
  EXPECT_EQ(running.thread->Suspend(), -1);
  ASSERT_EQ(syscall(SYS_tgkill, getpid(), running.thread->KernelId(), SuspendSignal()), 0);
  EXPECT_TRUE(Runs(*running.thread, running.counter));
}

TEST(SuspendRequests, ResumeNeedsNoSignalSoARefusingSenderCannotKeepAThreadHalted) {
  ScriptedSender sender;
  Running running(&sender);
  ASSERT_TRUE(running.thread);
  ASSERT_EQ(running.thread->Suspend(), 0);
  ASSERT_TRUE(Halted(*running.thread, running.counter));
  sender.refuse_all = true;
  const int sends = sender.sends.load();
  EXPECT_EQ(running.thread->Resume(), 1);
  EXPECT_TRUE(Runs(*running.thread, running.counter));
  EXPECT_EQ(sender.sends.load(), sends);
}

struct StrayCase {
  const char* name;
  bool suspended_when_sent;
};

TEST(SuspendRequests, AStraySignalFromOutsideHaltsNothingAndLeavesTheProtocolInStep) {
  const StrayCase cases[] = {{"sent to a running thread", false}, {"sent to a suspended thread", true}};
  for (const StrayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Running running;
    ASSERT_TRUE(running.thread);
    SuspendableThread& thread = *running.thread;
    if (c.suspended_when_sent) {
      ASSERT_EQ(thread.Suspend(), 0);
    }
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), thread.KernelId(), SuspendSignal()), 0);
    if (c.suspended_when_sent) {
      EXPECT_TRUE(Halted(thread, running.counter));
      EXPECT_EQ(thread.Resume(), 1);
    }
    EXPECT_TRUE(Runs(thread, running.counter)) << "the stray signal halted the thread";
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(thread.Suspend(), 0);
      EXPECT_TRUE(Halted(thread, running.counter)) << "round " << round;
      EXPECT_EQ(thread.Resume(), 1);
      EXPECT_TRUE(Runs(thread, running.counter)) << "round " << round;
    }
    running.counter.stop = true;
    testing_support::ReturnsWithin("WaitFor after a stray signal", [&] { thread.WaitFor(); });
    EXPECT_TRUE(thread.Finished());
  }
}

TEST(SuspendRequests, ASignalToAThreadOfAnotherKindIsIgnored) {
  // The handler is process-wide; a thread that is not suspendable (here the
  // test's own) must pass through it untouched.
  Running running;  // installs the handler
  ASSERT_TRUE(running.thread);
  std::atomic<bool> through{false};
  // A handler that held the thread would never let it return: that hang
  // fails the test here rather than waiting for the test's time-out.
  testing_support::ReturnsWithin("a thread of another kind after a suspend signal", [&] {
    std::thread other([&] {
      syscall(SYS_tgkill, getpid(), gettid(), SuspendSignal());
      through = true;
    });
    other.join();
  }, std::chrono::seconds(5));
  EXPECT_TRUE(through.load());
}

}  // namespace
}  // namespace tardix::platform
