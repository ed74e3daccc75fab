// A thread that is created suspended, started by resuming it, and that
// another thread can suspend at any instruction and resume later, so that it
// continues exactly where it stopped.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/priority_inheriting_mutex.h"

namespace tardix::platform {

class SuspendableThread;

// Delivers one suspend request to a thread: what pthread_kill(3) does with
// the suspend signal, returning 0 or its error number. The system's sender
// is the real call; tests put one in front of it that refuses or drops
// requests. Called with the thread's control lock held; must not call back
// into the thread's control operations.
class SuspendRequestSender {
 public:
  virtual ~SuspendRequestSender() = default;
  virtual int Send(SuspendableThread& thread) = 0;
};

// The real pthread_kill. Lives as long as the process.
SuspendRequestSender& SystemSuspendRequestSender();

// How long a suspension is waited for. A request that the thread has not
// acknowledged after kFirstResendMicroseconds is sent again, and again after
// twice that, up to kLongestResendMicroseconds between two sends; after
// kSuspendLimitMicroseconds in all the suspension is given up.
//  - A thread bound to its own processor at a realtime level answers within
//    tens of microseconds; one at normal priority on a busy machine within a
//    scheduler slice of a few milliseconds. 2 ms is long enough for neither
//    to be asked twice in the common case and short enough that a lost
//    signal (a tracer detaching, see ptrace(2)) costs little.
//  - Doubling keeps a thread that a debugger holds stopped from collecting
//    a long queue of requests: at most about a dozen in the whole limit.
//  - Half a second is beyond any scheduling delay a responsive desktop has,
//    and short enough that the caller (the GUI thread) is back before the
//    user takes the program for hung. A refused signal (the pending-signal
//    limit, RLIMIT_SIGPENDING, is shared with every process of the user)
//    gets the same retries, since the queue may drain meanwhile.
inline constexpr int64_t kFirstResendMicroseconds = 2'000;
inline constexpr int64_t kLongestResendMicroseconds = 64'000;
inline constexpr int64_t kSuspendLimitMicroseconds = 500'000;

class SuspendableThread {
 public:
  using Body = void (*)(void* argument);

  // Creates the thread with a suspend count of 1; `body(argument)` does not
  // run before the first Resume. With `processor` >= 0 the thread is bound to
  // that processor. The thread starts with normal (non-realtime) scheduling
  // whatever its creator runs at; a body that wants more sets it itself.
  // `name` (at most 15 bytes) names the thread for tools such as top -H.
  // `sender` (default: the system's) delivers suspend requests; it must
  // outlive the thread object. Returns null when the system refuses a new
  // thread (pthread_create), or when another part of the process has its own
  // handler on the suspend signal (platform/reserved_signals.h): a thread
  // that could not be halted must not run.
  static std::unique_ptr<SuspendableThread> CreateSuspended(Body body, void* argument, int processor = -1,
                                                            const char* name = nullptr,
                                                            SuspendRequestSender* sender = nullptr);

  // Any state but running-and-started must be reached before destruction:
  // a thread that never started is ended without running its body; a
  // finished one is joined. A started thread that has not finished cannot
  // be reclaimed; it is left suspended and its bookkeeping is leaked on
  // purpose, since freeing it would pull memory from under the thread.
  ~SuspendableThread();

  SuspendableThread(const SuspendableThread&) = delete;
  SuspendableThread& operator=(const SuspendableThread&) = delete;

  // Lowers the suspend count by one. When it reaches 0 the thread runs: the
  // first time from the start of its body, later from where the last
  // Suspend stopped it. A suspended thread waits on a futex, so the wake-up
  // needs no signal and cannot be refused or lost. Returns the previous
  // count (0: it was running and nothing changed). Not to be called by the
  // thread itself.
  int Resume();

  // Raises the suspend count by one. From 0, the thread stops wherever it
  // is, in a computation or a pause, and uses no processor time until it is
  // resumed; Suspend returns once it has stopped. Returns the previous
  // count, or -1 when the thread did not stop within the limit above: the
  // count is then as before the call and the thread runs on. Not to be
  // called by the thread itself. BeginSuspend and FinishSuspend in one: the
  // program stops its threads together with those, and the suspension
  // tests use this form for a single thread.
  int Suspend();

  // Suspend in two halves, so that a caller can stop several threads at
  // once: BeginSuspend raises the count and sends the request,
  // FinishSuspend waits until the thread has stopped, sending again as
  // described above, for at most `limit_microseconds` (a caller stopping
  // several threads passes what is left of one limit for all, so the whole
  // stop stays within it). It returns true once the thread is stopped (or
  // has finished, or was not running); false when the limit passed: then
  // the request is withdrawn and the count lowered again, so the thread
  // runs on and a late signal is ignored. Each BeginSuspend needs its
  // FinishSuspend before the next Resume or Suspend of the same thread.
  int BeginSuspend();
  bool FinishSuspend(int64_t limit_microseconds = kSuspendLimitMicroseconds);

  // The terminate request: set by another thread, read by the body whenever
  // it chooses (a relaxed atomic load, safe anywhere).
  void RequestTerminate() { terminate_requested_.store(true, std::memory_order_relaxed); }
  bool TerminateRequested() const { return terminate_requested_.load(std::memory_order_relaxed); }

  // Blocks until the body has returned. The thread must be running or about
  // to run (suspend count 0), or have finished; otherwise this never returns.
  // Takes no lock that Resume or Suspend need.
  void WaitFor();

  bool Started() const { return started_.load(std::memory_order_acquire); }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }

  // Processor time the thread has used so far, in nanoseconds; the total at
  // its end once it has finished. Any thread may ask at any time.
  int64_t ProcessorTimeNs() const;
  // The kernel's id of the thread (as in /proc/self/task), 0 before it ran.
  pid_t KernelId() const { return kernel_id_.load(std::memory_order_acquire); }
  // Suspend requests sent again because the first went unanswered or was
  // refused (for tests and the bench).
  uint64_t SuspendResends() const { return resends_.load(std::memory_order_relaxed); }

  struct Control;  // the state the signal handler reaches; defined in the .cpp

 private:
  friend class SystemSender;
  SuspendableThread() = default;
  static void* Trampoline(void* self);
  int SendSuspendSignal();

  Body body_ = nullptr;
  void* argument_ = nullptr;
  Control* control_ = nullptr;
  SuspendRequestSender* sender_ = nullptr;
  PriorityInheritingMutex mutex_;  // serialises Resume and Suspend; never taken by the body
  std::mutex join_mutex_;          // serialises WaitFor
  int suspend_count_ = 1;
  uint32_t awaited_request_ = 0;  // the request FinishSuspend waits for; 0: none
  int first_send_error_ = 0;      // what sending it returned
  bool joined_ = false;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminate_requested_{false};
  std::atomic<pid_t> kernel_id_{0};
  std::atomic<uint64_t> resends_{0};
};

}  // namespace tardix::platform
