// The load generator when a suspend signal is refused, lost or sent by
// someone else, when Start and Stop repeat, and when a normal-priority
// thread holds the control path a realtime caller waits on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/processors.h"
#include "platform/reserved_signals.h"
#include "platform/scheduling.h"
#include "platform/suspendable_thread.h"
#include "tests/support/effective_priority.h"
#include "tests/support/hang_guard.h"
#include "tests/support/refusing_suspend_sender.h"
#include "tests/support/wait_until.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

using namespace std::chrono_literals;
using testing_support::EffectivePriority;
using testing_support::ReturnsWithin;
using testing_support::WaitUntil;

// One entry makes one load thread, so a refused request concerns the whole load and the processor
// time measured is that thread's alone.
std::vector<int> FirstProcessor() { return {0}; }

// Ids read 0 until the threads have run their first instructions. Tests that look threads up by id
// call this first, since a 0 would name no load thread.
bool AllHaveIds(const TKillThread& generator) {
  return WaitUntil([&] {
    for (int id : generator.KernelThreadIds()) {
      if (id == 0) return false;
    }
    return true;
  });
}

// Every load thread asleep, and neither processor time nor cycles move.
bool Halted(const TKillThread& generator) {
  // Being asleep is not enough by itself, because a running load also sleeps between its busy
  // spells. The sleep check therefore comes first, and the counters are then watched for 20 ms to
  // tell a halt from such a gap.
  if (!AllHaveIds(generator)) return false;
  for (int id : generator.KernelThreadIds()) {
    if (!testing_support::WaitUntilAsleep(id)) return false;
  }
  const int64_t used = generator.ProcessorTimeNs();
  const uint64_t cycles = generator.CyclesCompleted();
  std::this_thread::sleep_for(20ms);
  return generator.ProcessorTimeNs() == used && generator.CyclesCompleted() == cycles;
}

// The load runs: its threads gain processor time.
bool Runs(const TKillThread& generator) {
  const int64_t used = generator.ProcessorTimeNs();
  // Asks for more than 2 ms of processor time beyond the first sample, summed over the threads, so
  // a few instructions on the way into a halt do not pass for a running load.
  return WaitUntil([&] { return generator.ProcessorTimeNs() > used + 2'000'000; });
}

// Linux keeps one directory per live thread under /proc/self/task and removes it when the thread
// ends. An id of 0 has no directory and would count as ended, so callers need real ids.
bool ThreadExists(int kernel_id) {
  struct stat info {};
  return stat(("/proc/self/task/" + std::to_string(kernel_id)).c_str(), &info) == 0;
}

// The refusal is switched on only after the load is seen running, then lifted, so one generator
// goes through refused stops, a stop that works, a restart and a shut down in turn.
TEST(TKillThreadRecovery, ARefusedStopSaysSoAndLeavesTheGeneratorRunningUntilAStopGoesThrough) {
  RefusingSuspendSender sender;
  TKillThread generator(FirstProcessor(), &sender);
  generator.SetFactor(10);
  generator.Start();
  ASSERT_TRUE(Runs(generator));

  sender.refuse = true;
  // The second attempt shows that a failed Stop leaves no half-stopped state behind: it must again
  // report failure, not success because a stop was already asked for.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(generator.Stop()) << "attempt " << attempt;
    EXPECT_FALSE(generator.Suspended()) << "the mark follows the threads, attempt " << attempt;
    EXPECT_TRUE(Runs(generator)) << "attempt " << attempt;
  }
  generator.Start();  // running already: nothing to do
  sender.refuse = false;
  EXPECT_TRUE(generator.Stop());
  EXPECT_TRUE(generator.Suspended());
  EXPECT_TRUE(Halted(generator));
  generator.Start();
  EXPECT_TRUE(Runs(generator));
  ReturnsWithin("ShutDown after refused stops", [&] { generator.ShutDown(); });
  // The generator was running when it was shut down, so its threads must have ended and not merely
  // been halted.
  for (int id : generator.KernelThreadIds()) EXPECT_FALSE(ThreadExists(id));
}

TEST(TKillThreadRecovery, ARefusedStopOfManyThreadsSpendsOneLimitNotOnePerThread) {
  // The requests sent again measure the time spent waiting: the same
  // schedule runs for one thread or for all together.
  uint64_t resends_for_one = 0;
  // The single-thread case has to come first, as it sets the count that the four-thread case is
  // measured against. The second list names processor 0 four times to get four load threads on any
  // machine.
  for (const std::vector<int>& processors : {std::vector<int>{0}, std::vector<int>{0, 0, 0, 0}}) {
    RefusingSuspendSender sender;
    TKillThread generator(processors, &sender);
    generator.SetFactor(1);
    generator.Start();
    sender.refuse = true;
    EXPECT_FALSE(generator.Stop());
    if (processors.size() == 1) {
      resends_for_one = generator.SuspendResends();
      // More than 3 resends are needed for the margin below to mean anything. If one thread took
      // 10, four sharing a limit may take 13, while four separate limits would take about 40.
      EXPECT_GT(resends_for_one, 3u);
    } else {
      EXPECT_LE(generator.SuspendResends(), resends_for_one + 3) << "each thread waited its own limit";
    }
    ReturnsWithin("ShutDown", [&] { generator.ShutDown(); });
  }
}

// Sets this process's pending-signal limit (getrlimit(2)) and puts the old
// one back at the end.
class PendingSignalLimit {
 public:
  // Only the soft limit is lowered. The hard limit keeps its value, so an unprivileged process may
  // raise the soft one again in Restore. If either call fails, ok() is false and nothing is put
  // back later.
  explicit PendingSignalLimit(rlim_t limit) {
    ok_ = getrlimit(RLIMIT_SIGPENDING, &saved_) == 0;
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ok_ = ok_ && setrlimit(RLIMIT_SIGPENDING, &lowered) == 0;
  }
  ~PendingSignalLimit() { Restore(); }
  // Clearing ok_ makes a second call do nothing, so a test may restore early and still leave the
  // scope through the destructor.
  void Restore() {
    if (ok_) setrlimit(RLIMIT_SIGPENDING, &saved_);
    ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST(TKillThreadRecovery, AStopAgainstAFullSignalQueueIsReportedAndTheNextStopWorks) {
  // A realtime signal counts against RLIMIT_SIGPENDING of the user; with the
  // limit at 0 the kernel refuses it with EAGAIN (signal(7)).
  TKillThread generator(FirstProcessor());
  generator.SetFactor(10);
  generator.Start();
  ASSERT_TRUE(Runs(generator));
  {
    PendingSignalLimit none(0);
    if (!none.ok()) GTEST_SKIP() << "the pending-signal limit cannot be lowered here";
    // The result is kept and the limit put back before anything is checked, because the limit
    // covers the whole process and not just this call.
    const bool stopped = generator.Stop();
    none.Restore();
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(generator.Suspended());
    EXPECT_TRUE(Runs(generator));
  }
  EXPECT_TRUE(generator.Stop());
  EXPECT_TRUE(Halted(generator));
  generator.Start();
  EXPECT_TRUE(Runs(generator));
  ReturnsWithin("ShutDown", [&] { generator.ShutDown(); });
}

// Signals are refused only once the generator is halted, and the sender goes on refusing to the
// end of the test. Both the resume and the shut down of the running load must therefore manage
// without a suspend request getting through.
TEST(TKillThreadRecovery, StartWhileSuspendSignalsAreRefusedStillRunsAndShutDownReturns) {
  RefusingSuspendSender sender;
  TKillThread generator(FirstProcessor(), &sender);
  generator.SetFactor(10);
  generator.Start();
  ASSERT_TRUE(Runs(generator));
  ASSERT_TRUE(generator.Stop());
  ASSERT_TRUE(Halted(generator));
  {
    // Resuming sends nothing; even a full signal queue cannot hold it up.
    PendingSignalLimit none(0);
    sender.refuse = true;
    generator.Start();
  }
  EXPECT_FALSE(generator.Suspended());
  EXPECT_TRUE(Runs(generator));
  ReturnsWithin("ShutDown of a generator started while signals were refused", [&] { generator.ShutDown(); });
  for (int id : generator.KernelThreadIds()) EXPECT_FALSE(ThreadExists(id));
}

// The signal is sent straight to each load thread, past the generator, which has asked for no
// halt. A thread that treated the signal alone as an order to wait would stay asleep with nobody
// due to wake it.
TEST(TKillThreadRecovery, AStraySuspendSignalFromOutsideHaltsNoLoadThread) {
  TKillThread generator;
  generator.SetFactor(10);
  generator.Start();
  ASSERT_TRUE(AllHaveIds(generator));
  ASSERT_TRUE(Runs(generator));
  for (int id : generator.KernelThreadIds()) {
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), id, platform::SuspendSignal()), 0);
  }
  EXPECT_FALSE(generator.Suspended());
  for (int id : generator.KernelThreadIds()) {
    // The first number in schedstat is the thread's time on a processor in nanoseconds. Each
    // thread is read separately, since the generator's total would keep growing even if one thread
    // had stuck.
    std::ifstream schedstat("/proc/self/task/" + std::to_string(id) + "/schedstat");
    int64_t before = 0;
    schedstat >> before;
    EXPECT_TRUE(WaitUntil([&] {
      std::ifstream again("/proc/self/task/" + std::to_string(id) + "/schedstat");
      int64_t now = 0;
      again >> now;
      return now > before + 1'000'000;
    })) << "thread " << id << " stopped running after the stray signal";
  }
  // Ordinary stops and starts follow, to show that the stray signals left nothing behind that
  // upsets a later request or its resume.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(generator.Stop());
    EXPECT_TRUE(Halted(generator)) << "round " << round;
    generator.Start();
    EXPECT_TRUE(Runs(generator)) << "round " << round;
  }
  ReturnsWithin("ShutDown after a stray signal", [&] { generator.ShutDown(); });
  for (int id : generator.KernelThreadIds()) EXPECT_FALSE(ThreadExists(id));
}

struct SequenceCase {
  const char* name;
  const char* operations;  // S: Start, T: Stop
  bool suspended_at_end;
};

// Start and Stop set a state and do not count: in "STTS" a single Start undoes two Stops. Each
// call must report success and show the right mark at once, even when it changes nothing, as in
// the second T of "STT".
TEST(TKillThreadRecovery, RepeatedStartsAndStopsChangeNothingAndTheDestructorAlwaysFinishes) {
  const SequenceCase cases[] = {
      {"stop twice", "STT", true},
      {"stop three times", "STTT", true},
      {"start twice then stop", "SST", true},
      {"start twice", "SS", false},
      {"stop before any start", "T", true},
      {"stop twice, start once", "STTS", false},
      {"start, stop, start, start", "STSS", false},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Held by pointer so that the destructor can run inside the timed call below, from whichever
    // state the sequence ended in.
    auto generator = std::make_unique<TKillThread>();
    generator->SetFactor(5);
    std::vector<int> ids;
    for (const char* operation = c.operations; *operation != '\0'; ++operation) {
      if (*operation == 'S') {
        generator->Start();
        EXPECT_FALSE(generator->Suspended());
      } else {
        EXPECT_TRUE(generator->Stop());
        EXPECT_TRUE(generator->Suspended());
      }
    }
    EXPECT_EQ(generator->Suspended(), c.suspended_at_end);
    if (c.suspended_at_end && std::string(c.operations).find('S') != std::string::npos) {
      EXPECT_TRUE(Halted(*generator));
    }
    if (!c.suspended_at_end) {
      EXPECT_TRUE(Runs(*generator));
    }
    // The ids are copied before the generator is destroyed, and only once all are set; a 0 among
    // them would pass the final check without showing that a thread ended.
    ASSERT_TRUE(AllHaveIds(*generator));
    ids = generator->KernelThreadIds();
    ReturnsWithin("the destructor", [&] { generator.reset(); });
    for (int id : ids) EXPECT_FALSE(ThreadExists(id)) << "thread " << id;
  }
}


// Holds the generator's control path from inside Stop: on its first request
// it waits until a waiter has lent it a priority (or the limit passed), and
// notes what it ran at.
class HoldingSender : public platform::SuspendRequestSender {
 public:
  int Send(platform::SuspendableThread& thread) override {
    // The exchange lets only the first request hold; later ones, including resends, go straight to
    // the system sender.
    if (!holding.exchange(true)) {
      const pid_t self = gettid();
      const int own = EffectivePriority(self);
      // The wait ends when this thread's effective priority differs from its own, which is the
      // sign that a waiter lent it a level. If the limit passes first, the unchanged priority is
      // recorded and the test's comparison fails.
      WaitUntil([&] { return EffectivePriority(self) != own; });
      priority_while_held = EffectivePriority(self);
    }
    return platform::SystemSuspendRequestSender().Send(thread);
  }
  std::atomic<bool> holding{false};
  std::atomic<int> priority_while_held{1000};
};

TEST(TKillThreadRecovery, ARealtimeStartWaitingForANormalPriorityStopLendsItItsLevel) {
  const platform::RealtimeGrant grant = platform::EnterRealtimeClass();
  if (grant.levels.time_critical == 0) GTEST_SKIP() << "realtime scheduling not granted here";
  HoldingSender sender;
  // The load covers every allowed processor at its realtime level, so the normal-priority Stop has
  // to compete with it wherever it runs.
  TKillThread generator(platform::AllowedProcessors(), &sender);
  generator.SetFactor(30);  // the load runs at its realtime level meanwhile
  std::atomic<bool> gui_ready{false};
  std::thread gui([&] {
    platform::SetCurrentThreadLevel(platform::ThreadLevel::TimeCritical);
    // This first Start gives the later Stop running threads to halt, without which the sender
    // might never be asked to hold anything.
    generator.Start();
    gui_ready = true;
    // The second Start may go only after the sender is inside Stop; any earlier it would find the
    // control path free and lend nothing.
    WaitUntil([&] { return sender.holding.load(); });
    generator.Start();  // waits for the waiter's Stop to let go
  });
  ASSERT_TRUE(WaitUntil([&] { return gui_ready.load(); }));
  std::thread waiter([&] { generator.Stop(); });  // normal scheduling, as the launch waiter
  waiter.join();
  gui.join();
  // Linux shows a realtime priority as minus one minus the level, so a level of 50 appears as -51.
  // Equality means the Stop ran at exactly the level of the Start waiting for it.
  EXPECT_EQ(sender.priority_while_held.load(), -1 - grant.levels.time_critical);
  EXPECT_FALSE(generator.Suspended()) << "the realtime Start came after the Stop";
  generator.Stop();
}

}  // namespace
}  // namespace tardix
