// The load generator's threads and control operations.
#include "throttle/kill_thread.h"

#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/processors.h"
#include "platform/scheduling.h"
#include "throttle/load_cycle.h"

namespace tardix {

struct TKillThread::LoadThread {
  TKillThread* owner = nullptr;
  std::unique_ptr<platform::SuspendableThread> thread;
  std::atomic<uint64_t> cycles{0};

  // What RunLoadCycles needs, from the platform. Nothing here takes a lock
  // or allocates: the thread may be halted at any instruction.
  int64_t Frequency() const { return platform::PerformanceCounterFrequency(); }
  uint32_t Seed() const { return static_cast<uint32_t>(platform::MillisecondsSinceUtcMidnight()); }
  int32_t Factor() const { return owner->Factor(); }
  void Pause() const { platform::SleepMilliseconds(kPauseMilliseconds); }
  void CycleDone(const CyclePlan&) { cycles.fetch_add(1, std::memory_order_relaxed); }
  bool TerminateRequested() const { return thread->TerminateRequested(); }
};

TKillThread::TKillThread() : TKillThread(platform::AllowedProcessors()) {}

TKillThread::TKillThread(const std::vector<int>& processors, platform::SuspendRequestSender* sender) {
  for (const int processor : processors) {
    auto load_thread = std::make_unique<LoadThread>();
    load_thread->owner = this;
    const std::string name = "tardix-load/" + std::to_string(processor);
    load_thread->thread =
        platform::SuspendableThread::CreateSuspended(&TKillThread::Body, load_thread.get(), processor,
                                                    name.substr(0, 15).c_str(), sender);
    if (load_thread->thread) threads_.push_back(std::move(load_thread));
  }
}

TKillThread::~TKillThread() {
  ShutDown();
  // Threads halted mid-cycle cannot be joined: let them finish the cycle.
  // Each is resumed until its count is 0, whatever the count.
  for (auto& load_thread : threads_) {
    platform::SuspendableThread& thread = *load_thread->thread;
    if (thread.Started() && !thread.Finished()) {
      thread.RequestTerminate();
      while (thread.Resume() > 1) {
      }
      thread.WaitFor();
    }
  }
  threads_.clear();  // never-started threads end without running their body
}

void TKillThread::Body(void* raw) {
  auto& self = *static_cast<LoadThread*>(raw);
  platform::SetCurrentThreadLevel(platform::ThreadLevel::AboveNormal);
  RunLoadCycles(self);
}

void TKillThread::Start() {
  std::lock_guard lock(mutex_);
  if (shut_down_ || !suspended_) return;
  int previous = 1;
  for (auto& load_thread : threads_) previous = load_thread->thread->Resume();
  if (previous == 1) suspended_ = false;
}

bool TKillThread::Stop() {
  std::lock_guard lock(mutex_);
  if (shut_down_ || suspended_) return true;
  // Signal every thread first, then wait for each: they stop in parallel.
  // One limit for the whole stop, however many processors there are.
  const auto began = std::chrono::steady_clock::now();
  for (auto& load_thread : threads_) load_thread->thread->BeginSuspend();
  std::vector<platform::SuspendableThread*> halted;
  for (auto& load_thread : threads_) {
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    if (load_thread->thread->FinishSuspend(platform::kSuspendLimitMicroseconds - spent.count())) {
      halted.push_back(load_thread->thread.get());
    }
  }
  if (halted.size() != threads_.size()) {
    // One runs on: a half-stopped generator would be neither state. The
    // others run again, and the mark keeps saying "running".
    for (platform::SuspendableThread* thread : halted) thread->Resume();
    return false;
  }
  suspended_ = true;
  return true;
}

void TKillThread::ShutDown() {
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    if (shut_down_) return;
    shut_down_ = true;
    running = !suspended_;
    if (running) {
      for (auto& load_thread : threads_) load_thread->thread->RequestTerminate();
    }
  }
  // Outside the lock: a Start or Stop arriving meanwhile sees shut_down_
  // and returns instead of waiting behind this.
  if (running) {
    for (auto& load_thread : threads_) load_thread->thread->WaitFor();
  }
}

void TKillThread::SetFactor(int32_t factor) {
  if (!shut_down_.load()) factor_.store(factor, std::memory_order_relaxed);
}

uint64_t TKillThread::CyclesCompleted() const {
  uint64_t total = 0;
  for (const auto& load_thread : threads_) total += load_thread->cycles.load(std::memory_order_relaxed);
  return total;
}

int64_t TKillThread::ProcessorTimeNs() const {
  int64_t total = 0;
  for (const auto& load_thread : threads_) total += load_thread->thread->ProcessorTimeNs();
  return total;
}

uint64_t TKillThread::SuspendResends() const {
  uint64_t total = 0;
  for (const auto& load_thread : threads_) total += load_thread->thread->SuspendResends();
  return total;
}

std::vector<int> TKillThread::KernelThreadIds() const {
  std::vector<int> ids;
  for (const auto& load_thread : threads_) ids.push_back(load_thread->thread->KernelId());
  return ids;
}

}  // namespace tardix
