// What a suspendable thread needs from the process: its signal, checked
// against handlers already there, and a processor-time reading that any
// thread may take while another joins.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/reserved_signals.h"
#include "platform/suspendable_thread.h"
#include "tests/support/wait_until.h"

namespace tardix::platform {
namespace {

void ForeignHandler(int) {}

void Nothing(void*) {}

struct Spin {
  std::atomic<bool> stop{false};
};

void SpinUntilStopped(void* raw) {
  auto& spin = *static_cast<Spin*>(raw);
  while (!spin.stop.load(std::memory_order_relaxed)) {
  }
}

// Each case runs in a fresh process (the handler is installed once per
// process): it sets the disposition found at start-up, creates a thread and
// exits with 0 when what follows is right.
void ForeignHandlerIsKept() {
  struct sigaction foreign {};
  foreign.sa_handler = ForeignHandler;
  sigaction(SuspendSignal(), &foreign, nullptr);
  const auto thread = SuspendableThread::CreateSuspended(&Nothing, nullptr);
  struct sigaction after {};
  sigaction(SuspendSignal(), nullptr, &after);
  std::_Exit(thread == nullptr && after.sa_handler == ForeignHandler ? 0 : 1);
}

// Pauses rather than spins: ThreadSanitizer hands a signal to a thread only
// inside a call it intercepts.
void PauseUntilStopped(void* raw) {
  auto& spin = *static_cast<Spin*>(raw);
  while (!spin.stop.load(std::memory_order_relaxed)) usleep(100);
}

void IgnoredSignalIsTaken() {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigaction(SuspendSignal(), &ignored, nullptr);
  Spin spin;
  auto thread = SuspendableThread::CreateSuspended(&PauseUntilStopped, &spin);
  if (!thread) std::_Exit(2);
  thread->Resume();
  const bool halted = thread->Suspend() == 0;
  spin.stop = true;
  thread->Resume();
  thread->WaitFor();
  std::_Exit(halted ? 0 : 1);
}

TEST(SuspensionSetup, AHandlerAlreadyOnTheSignalIsLeftAloneAndNoThreadIsCreated) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ForeignHandlerIsKept(), testing::ExitedWithCode(0), "");
}

TEST(SuspensionSetup, AnIgnoredSignalInheritedFromTheStarterIsTakenOver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(IgnoredSignalIsTaken(), testing::ExitedWithCode(0), "");
}

TEST(SuspensionSetup, ProcessorTimeCanBeReadWhileAnotherThreadJoinsAndKeepsTheTotal) {
  Spin spin;
  auto thread = SuspendableThread::CreateSuspended(&SpinUntilStopped, &spin);
  ASSERT_TRUE(thread);
  thread->Resume();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return thread->ProcessorTimeNs() > 2'000'000; }));

  std::atomic<bool> joined{false};
  std::atomic<int64_t> largest{0};
  std::thread reader([&] {
    // Reads across the join; each reading is a real one, never falling back.
    while (!joined.load()) {
      const int64_t now = thread->ProcessorTimeNs();
      if (now > largest.load()) largest = now;
    }
  });
  spin.stop = true;
  thread->WaitFor();
  joined = true;
  reader.join();
  const int64_t total = thread->ProcessorTimeNs();
  EXPECT_GE(total, 2'000'000);
  EXPECT_GE(total, largest.load()) << "the total at the end is the largest reading";
  EXPECT_EQ(thread->ProcessorTimeNs(), total) << "a finished thread's time stands";
}

}  // namespace
}  // namespace tardix::platform
