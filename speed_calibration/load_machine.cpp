// Calibrating on the real machine: the load generator at a duty, probe
// threads counting work.
#include "speed_calibration/load_machine.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/processors.h"
#include "platform/scheduling.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

// One unit of probe work: enough multiplications that counting the units
// costs nothing, few enough that the count follows the time closely.
constexpr int kStepsPerUnit = 10'000;
constexpr auto kSettle = std::chrono::milliseconds(20);

struct ProbeShared {
  std::atomic<bool> stop{false};
  std::atomic<bool> refused{false};
  std::atomic<bool> raised{false};  // a probe found itself realtime or at a nice level other than 0
};

void ProbeBody(std::atomic<uint64_t>& units, ProbeShared& shared) {
  if (!platform::SetCurrentThreadLevel(platform::ThreadLevel::Normal)) shared.refused = true;
  // A creator at a raised nice level cannot be undone without privilege;
  // then the probe measures at that level, as would any program it starts.
  const int self = platform::CurrentThreadId();
  platform::SetThreadNice(self, 0);
  if (platform::SchedulingOf(self).policy != platform::kNormalPolicy || platform::NiceOf(self) != 0) {
    shared.raised = true;
  }
  const std::atomic<bool>& stop = shared.stop;
  uint64_t state = 1;
  while (!stop.load(std::memory_order_relaxed)) {
    for (int step = 0; step < kStepsPerUnit; ++step) state = state * 6364136223846793005ull + 1442695040888963407ull;
    asm volatile("" : "+r"(state));
    units.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

LoadMachine::LoadMachine(TKillThread& load)
    : load_(load), factor_(load.Factor()), duties_(load.CalibratedDuties()) {}

LoadMachine::~LoadMachine() { PutBack(); }

bool LoadMachine::PutBack() {
  const bool stopped = load_.Stop();
  if (!put_back_) {
    load_.UseCalibratedDuties(duties_);
    load_.SetFactor(factor_);
    put_back_ = true;
  }
  return stopped;
}

bool LoadMachine::RunLoad(double duty) {
  if (load_.ThreadCount() == 0 || load_.ShutDownBegun()) return false;
  DutyTable duties{};
  duties.fill(duty);
  load_.UseCalibratedDuties(duties);
  put_back_ = false;
  load_.Start();
  return !load_.Suspended();
}

void LoadMachine::StopLoad() { load_.Stop(); }

void LoadMachine::NoteLoadScheduling() {
  if (load_.Suspended()) return;
  for (const int id : load_.KernelThreadIds()) {
    if (id != 0 && platform::IsRealtimePolicy(platform::SchedulingOf(id).policy)) realtime_ = true;
  }
}

std::optional<double> LoadMachine::ProbeRate(ProbeKind kind, double seconds) {
  const std::size_t count = kind == ProbeKind::kOneThread ? 1 : platform::AllowedProcessors().size();
  std::vector<std::atomic<uint64_t>> units(count);
  ProbeShared shared;
  std::vector<std::thread> threads;
  try {
    for (std::size_t index = 0; index < count; ++index) {
      threads.emplace_back(ProbeBody, std::ref(units[index]), std::ref(shared));
    }
  } catch (const std::system_error&) {
    shared.stop = true;
    for (std::thread& thread : threads) thread.join();
    return std::nullopt;
  }
  const auto total = [&units] {
    uint64_t sum = 0;
    for (const auto& unit : units) sum += unit.load(std::memory_order_relaxed);
    return sum;
  };
  std::this_thread::sleep_for(kSettle);
  const uint64_t first_units = total();
  const double began = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint64_t last_units = total();
  const double elapsed = Now() - began;
  shared.stop = true;
  for (std::thread& thread : threads) thread.join();
  NoteLoadScheduling();
  probe_at_normal_ = !shared.raised;
  if (shared.refused || elapsed <= 0) return std::nullopt;
  return static_cast<double>(last_units - first_units) / elapsed;
}

double LoadMachine::Now() { return static_cast<double>(platform::MonotonicNanoseconds()) / 1e9; }

}  // namespace tardix
