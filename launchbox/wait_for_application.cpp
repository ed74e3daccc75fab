// The waiter's thread body and its hand-over of the closing step.
#include "launchbox/wait_for_application.h"

#include <cstdio>
#include <utility>

namespace tardix {

std::optional<platform::ProcessHandle> SystemProcesses::StartProcess(const std::string& path) {
  if (starter_ != nullptr) {
    platform::StarterResult started = starter_->StartProcess(path, lowest_priority_);
    if (!started.starter_gone) {
      if (!started.process) return std::nullopt;
      const pid_t pid = started.process->pid();
      const std::lock_guard<std::mutex> lock(mutex_);
      started_.insert_or_assign(pid, std::move(*started.process));
      return platform::ProcessHandle{pid};
    }
    if (starter_->TakeGoneNotice()) {
      std::fprintf(stderr,
                   "tardix: the helper process that starts the launch list's programs has ended; they now start "
                   "from this window and inherit its realtime runtime limit\n");
    }
  }
  return platform::StartProcess(path, lowest_priority_);
}

void SystemProcesses::WaitForProcess(platform::ProcessHandle handle) {
  std::optional<platform::StarterProcess> started;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = started_.find(handle.pid);
    if (found != started_.end()) {
      started.emplace(std::move(found->second));
      started_.erase(found);
    }
  }
  if (started) {
    started->Wait();
  } else {
    platform::WaitForProcess(handle);
  }
}

waitforapplication::waitforapplication(std::string path, LaunchLoad& load, LaunchProcesses& processes,
                                       ClosingStep closing_step)
    : path_(std::move(path)), load_(load), processes_(processes), closing_step_(std::move(closing_step)) {}

std::unique_ptr<waitforapplication> waitforapplication::CreateSuspended(std::string path, LaunchLoad& load,
                                                                        LaunchProcesses& processes,
                                                                        ClosingStep closing_step) {
  std::unique_ptr<waitforapplication> waiter(
      new waitforapplication(std::move(path), load, processes, std::move(closing_step)));
  waiter->thread_ = platform::SuspendableThread::CreateSuspended(&waitforapplication::Body, waiter.get());
  if (!waiter->thread_) return nullptr;
  return waiter;
}

waitforapplication::~waitforapplication() {
  // A started thread is joined before its bookkeeping goes, so the thread
  // never runs on freed memory.
  if (resumed_) thread_->WaitFor();
}

void waitforapplication::Resume() {
  resumed_ = true;
  thread_->Resume();
}

void waitforapplication::Body(void* self) { static_cast<waitforapplication*>(self)->Execute(); }

void waitforapplication::Execute() {
  const std::optional<platform::ProcessHandle> process = processes_.StartProcess(path_);
  // The load starts even when no process was created; it is stopped again
  // at once below, and the closing step follows as after any launch.
  load_.Start();
  if (process) processes_.WaitForProcess(*process);
  // A load that could not be halted runs on, at the restored factor; the
  // closing step is told, so that the window keeps showing it running, as
  // after a refused Stop!!!.
  const bool load_halted = load_.Stop();
  load_.SetFactor(SavedFactor);
  if (closing_step_) closing_step_(SavedFactor, load_halted);
}

}  // namespace tardix
