// The load generator's threads and control operations.
#include "throttle/kill_thread.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/processors.h"
#include "platform/scheduling.h"
#include "throttle/calibrated_cycle.h"
#include "throttle/load_cycle.h"

namespace tardix {

struct TKillThread::LoadThread {
  TKillThread* owner = nullptr;
  std::unique_ptr<platform::SuspendableThread> thread;
  std::atomic<uint64_t> cycles{0};
  int64_t phase_ns = 0;  // where this thread's calibrated periods begin on the grid

  // What RunLoadCycles needs, from the platform. Nothing here takes a lock
  // or allocates: the thread may be halted at any instruction.
  int64_t Frequency() const { return platform::PerformanceCounterFrequency(); }
  uint32_t Seed() const { return static_cast<uint32_t>(platform::MillisecondsSinceUtcMidnight()); }
  int32_t Factor() const { return owner->Factor(); }
  void Pause() const { platform::SleepMilliseconds(kPauseMilliseconds); }
  void CycleDone(const CyclePlan&) { cycles.fetch_add(1, std::memory_order_relaxed); }
  // The factor's cycles end when the load is to end or the calibrated
  // mode begins; either way only between two cycles.
  bool TerminateRequested() const { return thread->TerminateRequested() || owner->CalibratedMode(); }
};

// What RunCalibratedPeriods needs; no lock, no allocation either.
struct TKillThread::CalibratedPeriods {
  LoadThread& self;
  int64_t Now() const { return platform::MonotonicNanoseconds(); }
  void SleepUntil(int64_t deadline_ns) const { platform::SleepUntilNanoseconds(deadline_ns); }
  double Duty() const { return self.owner->DutyOfFactor(self.owner->Factor()); }
  void PeriodDone() const { self.cycles.fetch_add(1, std::memory_order_relaxed); }
  bool StayCalibrated() const { return !self.thread->TerminateRequested() && self.owner->CalibratedMode(); }
};

TKillThread::TKillThread() : TKillThread(platform::AllowedProcessors()) {}

TKillThread::TKillThread(const std::vector<int>& processors, platform::SuspendRequestSender* sender) {
  for (auto& duty : duties_) duty.store(0, std::memory_order_relaxed);
  for (std::size_t index = 0; index < processors.size(); ++index) {
    const int processor = processors[index];
    auto load_thread = std::make_unique<LoadThread>();
    load_thread->owner = this;
    load_thread->phase_ns = CalibratedPhaseNs(index, processors.size());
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
  // One cycle of either kind at a time: the mode is read between cycles, so
  // a switch takes effect at the next one, and the terminate request ends
  // whichever runs.
  while (true) {
    if (self.owner->CalibratedMode()) {
      CalibratedPeriods periods{self};
      RunCalibratedPeriods(periods, kCalibratedPeriodNs, self.phase_ns);
    } else {
      RunLoadCycles(self);
    }
    if (self.thread->TerminateRequested()) return;
  }
}

int64_t TKillThread::CalibratedPhaseNs(std::size_t index, std::size_t count) {
  if (!kStaggeredCalibratedPauses || count == 0) return 0;
  return kCalibratedPeriodNs * static_cast<int64_t>(index) / static_cast<int64_t>(count);
}

void TKillThread::UseCalibratedDuties(std::optional<DutyTable> duties) {
  if (shut_down_.load()) return;
  std::lock_guard lock(duties_writer_);
  if (!duties) {
    calibrated_.store(false, std::memory_order_release);
    return;
  }
  for (std::size_t factor = 0; factor < duties_.size(); ++factor) {
    duties_[factor].store((*duties)[factor], std::memory_order_relaxed);
  }
  calibrated_.store(true, std::memory_order_release);
}

bool TKillThread::CalibratedMode() const { return calibrated_.load(std::memory_order_acquire); }

std::optional<DutyTable> TKillThread::CalibratedDuties() const {
  std::lock_guard lock(duties_writer_);
  if (!CalibratedMode()) return std::nullopt;
  DutyTable duties{};
  for (std::size_t factor = 0; factor < duties_.size(); ++factor) {
    duties[factor] = duties_[factor].load(std::memory_order_relaxed);
  }
  return duties;
}

double TKillThread::DutyOfFactor(int32_t factor) const {
  const int32_t held = std::clamp(factor, kMinimumFactor, kMaximumFactor);
  return duties_[static_cast<std::size_t>(held)].load(std::memory_order_relaxed);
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
