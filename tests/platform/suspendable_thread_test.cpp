// Suspension, resumption and the end of a SuspendableThread, on real threads.
#include "platform/suspendable_thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/scheduling.h"
#include "tests/support/counting_body.h"
#include "tests/support/wait_until.h"

namespace tardix::platform {
namespace {

using namespace std::chrono_literals;

using testing_support::Counter;
using testing_support::CountUntilStopped;
using testing_support::WaitUntil;

// Suspend and Resume both return the suspend count as it was before the call. A new thread starts
// at 1, so the first Resume returns 1 and lets the body go; the second finds 0 and leaves it
// there. Two Suspends then return 0 and 1, two Resumes return 2 and 1, and the count is 0 again.
TEST(SuspendableThread, BodyWaitsForTheFirstResumeAndCountsAreReturned) {
  Counter counter;
  auto thread = SuspendableThread::CreateSuspended(&CountUntilStopped, &counter);
  ASSERT_TRUE(thread);
  // Gives a body that wrongly started at creation time to count a step, so that the zero below
  // means something.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(counter.steps.load(), 0u);
  EXPECT_FALSE(thread->Started());

  EXPECT_EQ(thread->Resume(), 1);
  EXPECT_EQ(thread->Resume(), 0) << "resuming a running thread changes nothing";
  ASSERT_TRUE(WaitUntil([&] { return counter.steps.load() > 0; }));

  EXPECT_EQ(thread->Suspend(), 0);
  EXPECT_EQ(thread->Suspend(), 1);
  EXPECT_EQ(thread->Resume(), 2);
  EXPECT_EQ(thread->Resume(), 1);

  // The count is back at 0 here, so the body is running and can see the flag; a halted body would
  // never read it and WaitFor would not return.
  counter.stop = true;
  thread->WaitFor();
  EXPECT_TRUE(thread->Finished());
}

TEST(SuspendableThread, SuspendStopsABusyLoopAndResumeContinuesItWhereItStopped) {
  Counter counter;
  auto thread = SuspendableThread::CreateSuspended(&CountUntilStopped, &counter);
  ASSERT_TRUE(thread);
  thread->Resume();
  ASSERT_TRUE(WaitUntil([&] { return counter.steps.load() > 1000; }));

  for (int round = 0; round < 20; ++round) {
    thread->Suspend();
    // Read straight after Suspend returns, because the body may not take another step once the
    // suspension is acknowledged. The processor time below has to wait until the thread sleeps.
    const uint64_t at_stop = counter.steps.load();
    // The handler still runs a few instructions after acknowledging.
    ASSERT_TRUE(testing_support::WaitUntilAsleep(thread->KernelId()));
    const int64_t time_at_stop = thread->ProcessorTimeNs();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(counter.steps.load(), at_stop) << "round " << round;
    EXPECT_EQ(thread->ProcessorTimeNs(), time_at_stop) << "no processor time while suspended";

    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return counter.steps.load() > at_stop; }));
    EXPECT_GT(counter.steps.load(), at_stop) << "the count goes on from where it stopped";
  }
  counter.stop = true;
  thread->WaitFor();
}

// Shared by the pausing body and the test. The body stores entered_at_ns before entered, so a test
// that has seen entered also reads a valid start time.
struct Pause {
  std::atomic<bool> entered{false};
  std::atomic<int64_t> entered_at_ns{0};
  std::atomic<bool> done{false};
};

// Serves both as the length of the sleep and as the deadline the test measures against, so the two
// agree. The test's 100 ms wait has to stay longer than this.
constexpr uint32_t kPauseMilliseconds = 50;

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PauseFiftyMilliseconds(void* raw) {
  auto& pause = *static_cast<Pause*>(raw);
  pause.entered_at_ns = MonotonicNanoseconds();
  pause.entered = true;
  SleepMilliseconds(kPauseMilliseconds);
  pause.done = true;
}

TEST(SuspendableThread, APauseSuspendedPastItsDeadlineEndsOnResume) {
  // The suspension must land inside the pause: the test waits until the
  // thread reports that it is in its pause and sleeps, and a round whose
  // suspension was acknowledged only after the pause's deadline (a test
  // thread held off the processor that long) proves nothing and is run
  // again.
  int rounds_in_the_pause = 0;
  // Stops at the first round that lands inside the pause, so the counter ends as 0 or 1.
  for (int round = 0; round < 20 && rounds_in_the_pause == 0; ++round) {
    Pause pause;
    auto thread = SuspendableThread::CreateSuspended(&PauseFiftyMilliseconds, &pause);
    ASSERT_TRUE(thread);
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return pause.entered.load(); }));
    ASSERT_TRUE(testing_support::WaitUntilAsleep(thread->KernelId()));
    ASSERT_EQ(thread->Suspend(), 0);
    // Taken after Suspend has returned and counted from just before the sleep began, so it can
    // only overstate how far into the pause the thread was halted. A value below 50,000,000 ns
    // therefore proves that the suspension came before the deadline.
    const int64_t suspended_after_ns = MonotonicNanoseconds() - pause.entered_at_ns.load();
    if (suspended_after_ns < int64_t{kPauseMilliseconds} * 1'000'000) {
      ++rounds_in_the_pause;
      std::this_thread::sleep_for(100ms);
      EXPECT_FALSE(pause.done) << "a suspended thread does not return from its pause";
    }
    // Needed in a missed round too: the body writes to this round's Pause, which must outlive it.
    thread->Resume();
    thread->WaitFor();
    EXPECT_TRUE(pause.done);
  }
  EXPECT_EQ(rounds_in_the_pause, 1) << "no suspension landed inside the pause in 20 rounds";
}

// The body has to ask its own thread object about termination, but that object exists only once
// CreateSuspended returns. The pointer is filled in between creation and the first Resume, while
// the body cannot run yet.
struct TerminateWatch {
  SuspendableThread* thread = nullptr;
  std::atomic<int> rounds{0};
};

void RoundsUntilTerminated(void* raw) {
  auto& watch = *static_cast<TerminateWatch*>(raw);
  // The request does not interrupt the body, which ends only when it next polls, after the 1 ms
  // sleep of its current round.
  do {
    watch.rounds.fetch_add(1);
    SleepMilliseconds(1);
  } while (!watch.thread->TerminateRequested());
}

TEST(SuspendableThread, TerminateRequestEndsTheBodyAndWaitForReturnsAfterIt) {
  TerminateWatch watch;
  auto thread = SuspendableThread::CreateSuspended(&RoundsUntilTerminated, &watch);
  ASSERT_TRUE(thread);
  watch.thread = thread.get();
  thread->Resume();
  // A third round means that the polls after rounds 1 and 2 both answered no, so the body was not
  // ending by itself before the request.
  ASSERT_TRUE(WaitUntil([&] { return watch.rounds.load() > 2; }));
  thread->RequestTerminate();
  thread->WaitFor();
  EXPECT_TRUE(thread->Finished());
  EXPECT_GT(watch.rounds.load(), 2);
}

TEST(SuspendableThread, ASuspendRightAfterCreationAndFirstResumeIsAnswered) {
  // The new thread may not have reached its own set-up when the suspension
  // arrives; it must still stop and answer, not leave Suspend waiting.
  for (int round = 0; round < 200; ++round) {
    Counter counter;
    auto thread = SuspendableThread::CreateSuspended(&CountUntilStopped, &counter);
    ASSERT_TRUE(thread);
    thread->Resume();
    EXPECT_EQ(thread->Suspend(), 0);
    counter.stop = true;
    // Stop is set while the thread is halted, so this Resume lets the body go on only to see the
    // flag and end.
    thread->Resume();
    thread->WaitFor();
  }
}

void MarkRan(void* raw) { static_cast<std::atomic<bool>*>(raw)->store(true); }

TEST(SuspendableThread, DestroyingANeverStartedThreadDoesNotRunItsBody) {
  // Declared outside the block so that it outlives the thread object and can still be read after
  // the destructor.
  std::atomic<bool> ran{false};
  {
    auto thread = SuspendableThread::CreateSuspended(&MarkRan, &ran);
    ASSERT_TRUE(thread);
  }
  EXPECT_FALSE(ran.load());
}

// Argument 0 asks about the calling thread. Linux may add the reset-on-fork flag to the policy it
// returns, so the flag is masked off before the comparison with SCHED_OTHER.
void RecordScheduling(void* raw) {
  static_cast<std::atomic<int>*>(raw)->store(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK);
}

// A POSIX thread by default inherits its creator's scheduling, so the creator has to be realtime
// for this test to show anything. That needs a privilege, and without it the test is skipped.
TEST(SuspendableThread, ANewThreadRunsWithNormalSchedulingEvenFromARealtimeCreator) {
  sched_param fifo{};
  fifo.sched_priority = 10;
  if (sched_setscheduler(0, SCHED_FIFO, &fifo) != 0) GTEST_SKIP() << "realtime scheduling not permitted here";
  std::atomic<int> policy{-1};
  auto thread = SuspendableThread::CreateSuspended(&RecordScheduling, &policy);
  ASSERT_TRUE(thread);
  thread->Resume();
  thread->WaitFor();
  sched_param normal{};
  sched_setscheduler(0, SCHED_OTHER, &normal);
  EXPECT_EQ(policy.load(), SCHED_OTHER);
}

// Stores the processor number once and returns; there is no loop.
void SpinOnProcessor(void* raw) { static_cast<std::atomic<int>*>(raw)->store(sched_getcpu()); }

TEST(SuspendableThread, RunsOnTheProcessorItIsBoundTo) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    // Goes only through processors in the test's own affinity mask, which can be fewer than the
    // machine has.
    if (!CPU_ISSET(cpu, &allowed)) continue;
    std::atomic<int> ran_on{-1};
    auto thread = SuspendableThread::CreateSuspended(&SpinOnProcessor, &ran_on, cpu);
    ASSERT_TRUE(thread);
    thread->Resume();
    thread->WaitFor();
    EXPECT_EQ(ran_on.load(), cpu);
  }
}

}  // namespace
}  // namespace tardix::platform
