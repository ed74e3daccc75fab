// Start/Stop toggles while a tracer attaches to the load threads and
// detaches again, as strace, a debugger or a profiler does. A tracer holds
// each signal the tracee receives and may detach without passing it on
// (ptrace(2), "signal-delivery-stop"), so suspend signals get lost; every
// Stop must still halt every load thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/scheduling.h"
#include "tests/support/hang_guard.h"
#include "tests/support/wait_until.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

using namespace std::chrono_literals;
using testing_support::WaitUntil;

constexpr int kMostThreads = 64;

// Shared between the test and its tracer process.
struct TracerBoard {
  std::atomic<int> hold{0};      // the test asks the tracer to pause, detached
  std::atomic<int> idle{0};      // the tracer is paused with nothing attached
  std::atomic<int> quit{0};
  std::atomic<int> error{0};     // errno of a refused attach
  std::atomic<long> rounds{0};
  std::atomic<long> passed{0};   // signals the tracer passed on
  std::atomic<long> dropped{0};  // signals it swallowed by detaching
  int thread_count = 0;
  pid_t threads[kMostThreads] = {};
};

void Pause(long microseconds) {
  timespec span{0, microseconds * 1000};
  nanosleep(&span, nullptr);
}

// Waits for `tid` to stop, passing on or dropping signals that stop it on
// the way, then detaches. A signal held at the moment of the detach is
// dropped when `drop` is set: that is the lost signal.
void StopAndDetach(TracerBoard& board, pid_t tid, bool drop) {
  for (int tries = 0; tries < 20'000; ++tries) {
    int status = 0;
    const pid_t got = waitpid(tid, &status, __WALL | WNOHANG);
    if (got == 0) {
      if (tries % 20 == 19) ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
      Pause(50);
      continue;
    }
    if (got < 0 || !WIFSTOPPED(status)) return;
    if ((status >> 16) == PTRACE_EVENT_STOP) {
      ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
      return;
    }
    const int signal_number = WSTOPSIG(status);
    if (drop) {
      board.dropped.fetch_add(1);
      ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
      return;
    }
    board.passed.fetch_add(1);
    ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal_number)));
  }
  ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
}

// The tracer process: rounds of attach to every load thread, let them run
// traced a moment, stop and detach them; between rounds they run untraced.
// Every other round drops the signal it holds at the detach.
[[noreturn]] void RunTracer(TracerBoard& board) {
  sched_param fifo{};
  fifo.sched_priority = 30;  // above the load, so the rounds keep their pace
  sched_setscheduler(0, SCHED_FIFO, &fifo);
  unsigned seed = 1;
  while (board.quit.load() == 0) {
    if (board.hold.load() != 0) {
      board.idle = 1;
      while (board.hold.load() != 0 && board.quit.load() == 0) Pause(50);
      board.idle = 0;
      continue;
    }
    const long round = board.rounds.load();
    for (int i = 0; i < board.thread_count; ++i) {
      if (ptrace(PTRACE_SEIZE, board.threads[i], nullptr, nullptr) != 0) {
        board.error = errno;
        _exit(0);
      }
    }
    // Traced and running: a signal arriving now stops its thread until the
    // tracer looks at it.
    seed = seed * 1103515245 + 12345;
    Pause(50 + (seed >> 8) % 400);
    for (int i = 0; i < board.thread_count; ++i) ptrace(PTRACE_INTERRUPT, board.threads[i], nullptr, nullptr);
    for (int i = 0; i < board.thread_count; ++i) StopAndDetach(board, board.threads[i], round % 2 == 0);
    board.rounds.fetch_add(1);
    Pause(100 + (seed >> 16) % 600);
  }
  _exit(0);
}

TEST(TKillThreadUnderATracer, EveryStopHaltsEveryLoadThreadWhileATracerAttachesAndDetaches) {
  const platform::RealtimeGrant grant = platform::EnterRealtimeClass();
  // The toggling thread runs where the GUI thread does, above the load.
  platform::SetCurrentThreadLevel(platform::ThreadLevel::TimeCritical);
  TKillThread generator;
  generator.SetFactor(50);
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<int> ids = generator.KernelThreadIds();
    return std::all_of(ids.begin(), ids.end(), [](int id) { return id != 0; });
  }));
  const std::vector<int> ids = generator.KernelThreadIds();
  ASSERT_LE(ids.size(), static_cast<size_t>(kMostThreads));

  void* shared = mmap(nullptr, sizeof(TracerBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* board = new (shared) TracerBoard();
  board->thread_count = static_cast<int>(ids.size());
  std::copy(ids.begin(), ids.end(), board->threads);
  // Where Yama restricts ptrace to ancestors, let the child trace us.
  const bool ptracer_set = prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0) == 0;

  const pid_t tracer = fork();
  ASSERT_GE(tracer, 0);
  if (tracer == 0) RunTracer(*board);

  std::atomic<long> progress{0};
  long stops = 0;
  long failed_stops = 0;
  long checks_failed = 0;
  const auto began = std::chrono::steady_clock::now();
  {
    testing_support::Watchdog watchdog("Start/Stop under a tracer", progress);
    unsigned seed = 7;
    // Some seconds of realtime load at most: the machine is shared.
    while (std::chrono::steady_clock::now() - began < 3s && stops < 3000 && board->error.load() == 0) {
      generator.Start();
      ++progress;
      seed = seed * 1103515245 + 12345;
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds((seed >> 8) % 1500);
      while (std::chrono::steady_clock::now() < until) {
      }
      const bool stopped = generator.Stop();
      ++progress;
      ++stops;
      if (!stopped) {
        ++failed_stops;
        ADD_FAILURE() << "Stop " << stops << " reported that a thread could not be halted";
        continue;
      }
      // Check with the tracer paused and detached: the thread states are
      // then the generator's own.
      board->hold = 1;
      const bool tracer_paused =
          WaitUntil([&] { return board->idle.load() != 0 || board->error.load() != 0; }, std::chrono::seconds(5));
      bool halted = tracer_paused && generator.Suspended();
      for (int id : ids) halted = halted && testing_support::WaitUntilAsleep(id);
      const int64_t used = generator.ProcessorTimeNs();
      const uint64_t cycles = generator.CyclesCompleted();
      std::this_thread::sleep_for(2ms);
      halted = halted && generator.ProcessorTimeNs() == used && generator.CyclesCompleted() == cycles;
      board->hold = 0;
      if (!halted) {
        ++checks_failed;
        ADD_FAILURE() << "after Stop " << stops << " a load thread was not halted";
      }
      ++progress;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  board->quit = 1;
  int status = 0;
  if (!WaitUntil([&] { return waitpid(tracer, &status, WNOHANG) == tracer; }, std::chrono::seconds(5))) {
    kill(tracer, SIGKILL);
    waitpid(tracer, &status, 0);
  }
  if (ptracer_set) prctl(PR_SET_PTRACER, 0, 0, 0, 0);
  const int attach_error = board->error.load();
  const long rounds = board->rounds.load();
  const long passed = board->passed.load();
  const long dropped = board->dropped.load();
  munmap(shared, sizeof(TracerBoard));
  if (attach_error != 0 && stops < 2) GTEST_SKIP() << "ptrace attach refused here (errno " << attach_error << ")";

  std::printf("%ld stops in %.1f s (%s load threads), tracer rounds %ld, signals passed on %ld, dropped %ld, "
              "requests sent again %llu\n",
              stops, seconds, grant.levels.above_normal > 0 ? "realtime" : "normal-priority", rounds, passed,
              dropped, static_cast<unsigned long long>(generator.SuspendResends()));
  EXPECT_EQ(failed_stops, 0);
  EXPECT_EQ(checks_failed, 0);
  EXPECT_GT(rounds, 0) << "the tracer never attached";
  testing_support::ReturnsWithin("the shut down", [&] { generator.ShutDown(); });
}

}  // namespace
}  // namespace tardix
