// A thread that is created suspended, started by resuming it, and that
// another thread can suspend at any instruction and resume later, so that it
// continues exactly where it stopped.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tardix::platform {

class SuspendableThread {
 public:
  using Body = void (*)(void* argument);

  // Creates the thread with a suspend count of 1; `body(argument)` does not
  // run before the first Resume. With `processor` >= 0 the thread is bound to
  // that processor. The thread starts with normal (non-realtime) scheduling
  // whatever its creator runs at; a body that wants more sets it itself.
  // `name` (at most 15 bytes) names the thread for tools such as top -H.
  // Returns null when the system refuses a new thread (pthread_create).
  static std::unique_ptr<SuspendableThread> CreateSuspended(Body body, void* argument, int processor = -1,
                                                            const char* name = nullptr);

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
  // Suspend stopped it. Returns the previous count (0: it was running and
  // nothing changed). Not to be called by the thread itself.
  int Resume();

  // Raises the suspend count by one. From 0, the thread stops wherever it
  // is, in a computation or a pause, and uses no processor time until it is
  // resumed; Suspend returns once it has stopped. Returns the previous count.
  // Not to be called by the thread itself.
  int Suspend();

  // Suspend in two halves, so that a caller can stop several threads at
  // once: BeginSuspend raises the count and signals the thread,
  // FinishSuspend waits until it has stopped. Between the two the caller may
  // begin suspending other threads. Each BeginSuspend needs its
  // FinishSuspend before the next Resume or Suspend of the same thread.
  int BeginSuspend();
  void FinishSuspend();

  // The terminate request: set by another thread, read by the body whenever
  // it chooses (a relaxed atomic load, safe anywhere).
  void RequestTerminate() { terminate_requested_.store(true, std::memory_order_relaxed); }
  bool TerminateRequested() const { return terminate_requested_.load(std::memory_order_relaxed); }

  // Blocks until the body has returned. The thread must be running or about
  // to run (suspend count 0), or have finished; otherwise this never returns.
  void WaitFor();

  bool Started() const { return started_.load(std::memory_order_acquire); }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }

  // Processor time the thread has used so far, in nanoseconds.
  int64_t ProcessorTimeNs() const;
  // The kernel's id of the thread (as in /proc/self/task), 0 before it ran.
  pid_t KernelId() const { return kernel_id_.load(std::memory_order_acquire); }

  struct Control;  // the state the signal handlers reach; defined in the .cpp

 private:
  SuspendableThread() = default;
  static void* Trampoline(void* self);

  Body body_ = nullptr;
  void* argument_ = nullptr;
  Control* control_ = nullptr;
  std::mutex mutex_;  // serialises Resume, Suspend and WaitFor; never taken by the body
  int suspend_count_ = 1;
  bool awaiting_stop_ = false;  // a suspend signal was sent and not yet acknowledged
  bool joined_ = false;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminate_requested_{false};
  std::atomic<pid_t> kernel_id_{0};
};

}  // namespace tardix::platform
