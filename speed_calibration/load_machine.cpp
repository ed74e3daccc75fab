// Calibrating on the real machine: the load generator at a duty, probe
// threads counting work.
#include "speed_calibration/load_machine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/process_table.h"
#include "platform/processors.h"
#include "platform/scheduling.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

// One unit of probe work: enough multiplications that counting the units
// costs nothing, few enough that the count follows the time closely.
constexpr int kStepsPerUnit = 10'000;
constexpr auto kSettle = std::chrono::milliseconds(20);

// How long the controller waits for a probe thread to start or to take a
// mark, in 1 ms steps that a stop of the process does not count: under the
// strongest load a normal thread may wait for the kernel's reserve.
constexpr int kLongestWaitSteps = 1500;

struct ProbeShared {
  explicit ProbeShared(int nice) : nice(nice) {}
  const int nice;
  std::atomic<bool> stop{false};
  std::atomic<bool> refused{false};
  std::atomic<bool> raised{false};  // a probe found itself realtime or at another nice level
};

// What a probe thread notes of itself while it runs, as it starts and at
// the start and the end of the counting: read by the thread itself, so
// that the kernel's figures are up to date (its processor time to the
// nanosecond, its time waiting as of when it last got a processor, which
// is now).
struct Mark {
  double wall = 0;     // seconds, monotonic clock
  double ran = 0;      // seconds of processor time
  double waited = 0;   // seconds runnable but waiting for a processor
  uint64_t units = 0;  // units of work done so far
};

struct ProbeThread {
  std::atomic<int> kernel_id{0};  // set once the thread has its level
  std::atomic<int> marks_asked{1};
  std::atomic<int> marks_taken{0};
  Mark marks[3];  // as it started, as counting started, as it ended
  bool figures = true;  // false where the kernel gives no waiting time
};

void TakeMark(ProbeThread& own, int self, uint64_t units) {
  const int index = own.marks_taken.load(std::memory_order_relaxed);
  Mark& mark = own.marks[index];
  mark.units = units;
  mark.ran = static_cast<double>(platform::CurrentThreadCpuNanoseconds()) / 1e9;
  const std::optional<platform::SchedulerTimes> times = platform::SchedulerTimesOf(self);
  if (!times) own.figures = false;
  mark.waited = times ? static_cast<double>(times->waiting_ns) / 1e9 : 0;
  mark.wall = static_cast<double>(platform::MonotonicNanoseconds()) / 1e9;
  own.marks_taken.store(index + 1, std::memory_order_release);
}

void ProbeBody(ProbeThread& own, ProbeShared& shared) {
  if (!platform::SetCurrentThreadLevel(platform::ThreadLevel::Normal)) shared.refused = true;
  // A creator at a raised nice level cannot be undone without privilege;
  // then the probe measures at that level, as would any program it starts.
  const int self = platform::CurrentThreadId();
  platform::SetThreadNice(self, shared.nice);
  if (platform::SchedulingOf(self).policy != platform::kNormalPolicy || platform::NiceOf(self) != shared.nice) {
    shared.raised = true;
  }
  own.kernel_id = self;
  uint64_t units = 0;
  TakeMark(own, self, units);
  const std::atomic<bool>& stop = shared.stop;
  uint64_t state = 1;
  while (!stop.load(std::memory_order_relaxed)) {
    for (int step = 0; step < kStepsPerUnit; ++step) state = state * 6364136223846793005ull + 1442695040888963407ull;
    asm volatile("" : "+r"(state));
    ++units;
    if (own.marks_asked.load(std::memory_order_acquire) > own.marks_taken.load(std::memory_order_relaxed)) {
      TakeMark(own, self, units);
    }
  }
}

// Waits until `done` holds for every probe thread, in steps a stop does
// not count; false when one never got there.
template <typename Done>
bool AwaitEach(std::vector<ProbeThread>& probes, Done done) {
  for (ProbeThread& probe : probes) {
    for (int step = 0; !done(probe); ++step) {
      if (step == kLongestWaitSteps) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

}  // namespace

LoadMachine::LoadMachine(TKillThread& load, int probe_nice)
    : load_(load), probe_nice_(probe_nice), factor_(load.Factor()), duties_(load.CalibratedDuties()) {}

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

ProbeReading LoadMachine::Probe(ProbeKind kind, double seconds) {
  const std::size_t count = kind == ProbeKind::kOneThread ? 1 : platform::AllowedProcessors().size();
  std::vector<ProbeThread> probes(count);
  ProbeShared shared(probe_nice_);
  std::vector<std::thread> threads;
  const auto end_probe = [&shared, &threads] {
    shared.stop = true;
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (ProbeThread& probe : probes) threads.emplace_back(ProbeBody, std::ref(probe), std::ref(shared));
  } catch (const std::system_error&) {
    end_probe();
    return {};
  }
  // Each thread marks its start, and the start and the end of its counting,
  // itself.
  const auto marked = [&probes](int mark) {
    for (ProbeThread& probe : probes) probe.marks_asked.store(mark, std::memory_order_release);
    return AwaitEach(probes, [mark](const ProbeThread& probe) {
      return probe.marks_taken.load(std::memory_order_acquire) >= mark;
    });
  };
  if (!marked(1)) {
    end_probe();
    return {};
  }
  std::this_thread::sleep_for(kSettle);
  const bool counting = marked(2);
  if (counting) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const bool ended = counting && marked(3);
  end_probe();
  NoteLoadScheduling();
  probe_at_normal_ = !shared.raised;
  if (shared.refused) return {};
  // A probe thread that could not even mark its start or its end within
  // the wait was given no processor time to speak of.
  if (!ended) return {0.0, 0};
  // Between its marks a thread that always wants a processor was running
  // or waiting for one; the rest of the wall time it was stopped. A stop
  // from its start on counts, settling included; its work counts only the
  // time it could run.
  const auto stopped_between = [](const ProbeThread& probe, const Mark& first, const Mark& last) {
    if (!probe.figures) return 0.0;
    return std::max(0.0, (last.wall - first.wall) - (last.ran - first.ran) - (last.waited - first.waited));
  };
  ProbeReading reading;
  double rate = 0;
  for (const ProbeThread& probe : probes) {
    const Mark& counted_from = probe.marks[1];
    const Mark& last = probe.marks[2];
    reading.stopped_seconds = std::max(reading.stopped_seconds, stopped_between(probe, probe.marks[0], last));
    const double ran = (last.wall - counted_from.wall) - stopped_between(probe, counted_from, last);
    if (ran <= 0) return {};
    rate += static_cast<double>(last.units - counted_from.units) / ran;
  }
  reading.rate = rate;
  return reading;
}

double LoadMachine::Now() { return static_cast<double>(platform::MonotonicNanoseconds()) / 1e9; }

void LoadMachine::NoteOtherLoads() { other_loads_ = OtherLoadThreadTimes(platform::SystemProcessTable(), platform::ThisProcessId()); }

std::optional<std::string> LoadMachine::OtherLoadSinceNoted() {
  platform::ProcessTable& table = platform::SystemProcessTable();
  const std::vector<RunningLoad> ran = LoadsThatRan(other_loads_, OtherLoadThreadTimes(table, platform::ThisProcessId()), table);
  if (ran.empty()) return std::nullopt;
  return LoadsText(ran);
}

}  // namespace tardix
