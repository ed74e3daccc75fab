// The waiter's thread body and its hand-over of the closing step.
#include "launchbox/wait_for_application.h"

#include <utility>

#include "throttle/kill_thread.h"

namespace tardix {

void KillThreadLoad::Start() { generator_.Start(); }

void KillThreadLoad::Stop() { generator_.Stop(); }

void KillThreadLoad::SetFactor(int32_t factor) {
  // Start and Stop already do nothing once the shut down has begun; the
  // factor of a generator that is shutting down no longer matters.
  if (!generator_.ShutDownBegun()) generator_.Factor.store(factor, std::memory_order_relaxed);
}

std::optional<platform::ProcessHandle> SystemProcesses::StartProcess(const std::string& path) {
  return platform::StartProcess(path, lowest_priority_);
}

void SystemProcesses::WaitForProcess(platform::ProcessHandle handle) { platform::WaitForProcess(handle); }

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
  load_.Stop();
  load_.SetFactor(SavedFactor);
  if (closing_step_) closing_step_(SavedFactor);
}

}  // namespace tardix
