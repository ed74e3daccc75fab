// The waiter of one launch: a thread that starts the launched program, runs
// the load while the program's process lives, then restores the factor from
// before the launch and hands the window's closing step to the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/program_starter.h"
#include "platform/suspendable_thread.h"
#include "throttle/launch_load.h"

namespace tardix {

// Starting the launched program and waiting for its end.
class LaunchProcesses {
 public:
  virtual ~LaunchProcesses() = default;
  // StartProcess: starts the launched program. None when no process could
  // be created.
  virtual std::optional<platform::ProcessHandle> StartProcess(const std::string& path) = 0;
  // WaitForProcess: returns when the process has ended; the handle is used
  // up.
  virtual void WaitForProcess(platform::ProcessHandle handle) = 0;
};

// LaunchProcesses through the program starter (platform/program_starter.h),
// so that programs see the limits and scheduling the user started this
// program with; through platform/process.h directly when there is no
// starter, or once it has ended (one line on standard error says so). With
// `lowest_priority` the programs start at nice 19: used when the load got
// no raised scheduling, so that it still outranks the program it is meant
// to slow down. Any thread may start and wait.
class SystemProcesses final : public LaunchProcesses {
 public:
  explicit SystemProcesses(bool lowest_priority = false,
                           platform::ProgramStarter* starter = platform::SharedProgramStarter())
      : lowest_priority_(lowest_priority), starter_(starter) {}
  std::optional<platform::ProcessHandle> StartProcess(const std::string& path) override;
  void WaitForProcess(platform::ProcessHandle handle) override;

 private:
  bool lowest_priority_;
  platform::ProgramStarter* starter_;
  std::mutex mutex_;
  // Programs the starter started, by process id, until waited for.
  std::map<pid_t, platform::StarterProcess> started_;
};

// waitforapplication: the waiter of one launch (a thread class; the lower-case
// name is kept from the program's first design). LaunchClick creates one per
// launch and releases it after its closing step.
class waitforapplication {
 public:
  // The last step of the waiter: called once on the waiter's thread with
  // SavedFactor, after the load's Stop and the factor's restoring, and with
  // what the Stop reported: false when the load could not be halted and
  // runs on. The window passes it on to the GUI thread; it must not wait
  // for this waiter.
  using ClosingStep = std::function<void(int32_t saved_factor, bool load_halted)>;

  // Creates the waiter with its thread suspended; nothing runs before
  // Resume. `path` is the launch list entry's program; `load`, `processes`
  // must outlive the waiter. Returns null when the system refuses a thread.
  static std::unique_ptr<waitforapplication> CreateSuspended(std::string path, LaunchLoad& load,
                                                             LaunchProcesses& processes, ClosingStep closing_step);

  // Releases the waiter. Never called by the waiter's own thread. A waiter
  // that never started ends without running; one that has started is
  // joined, which waits for the launched program's end if it still runs
  // (a window releases a waiter only after its closing step, when the
  // thread is finished or has at most to return).
  ~waitforapplication();

  waitforapplication(const waitforapplication&) = delete;
  waitforapplication& operator=(const waitforapplication&) = delete;

  // The track bar's position when the launch began: set by the GUI thread
  // before Resume, read by the waiter's thread and by the closing step.
  int32_t SavedFactor = 0;

  // Starts the body. Called once, by the thread that created the waiter.
  void Resume();
  // True once the body has returned.
  bool Finished() const { return thread_->Finished(); }
  // Blocks until the body has returned (after Resume only).
  void WaitFor() { thread_->WaitFor(); }

 private:
  waitforapplication(std::string path, LaunchLoad& load, LaunchProcesses& processes, ClosingStep closing_step);
  static void Body(void* self);
  void Execute();

  const std::string path_;
  LaunchLoad& load_;
  LaunchProcesses& processes_;
  const ClosingStep closing_step_;
  std::unique_ptr<platform::SuspendableThread> thread_;
  bool resumed_ = false;
};

}  // namespace tardix
