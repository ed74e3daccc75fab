// How the calibrated cycle's period and phase behave on this machine: for
// a few periods, how late the load threads wake after each absolute
// deadline and what a CPU-bound child program keeps under a duty of 0.5;
// then pauses taken at the same moment against staggered ones.
// Usage: calibrated_period_bench [seconds per measurement, default 1.5]
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_throughput.h"
#include "platform/clock.h"
#include "platform/processors.h"
#include "platform/scheduling.h"
#include "throttle/calibrated_cycle.h"

namespace tardix::bench {
namespace {

// One load thread of the bench: the calibrated cycle, recording how late
// each pause ended.
struct BenchLoadThread {
  std::atomic<bool>* stop = nullptr;
  double duty = 0;
  // Filled by the load thread alone; RunLoad reads it only after joining that thread.
  std::vector<int64_t> lateness_ns;
  int64_t Now() const { return platform::MonotonicNanoseconds(); }
  void SleepUntil(int64_t deadline) {
    platform::SleepUntilNanoseconds(deadline);
    // Stops recording once the reserved space is full, so push_back never reallocates inside the
    // timed loop. Without the reserve in RunLoad there would be no room to record into.
    if (lateness_ns.size() < lateness_ns.capacity()) lateness_ns.push_back(Now() - deadline);
  }
  double Duty() const { return duty; }
  void PeriodDone() {}
  // Relaxed is enough because the flag carries no other data; the join in RunLoad is what makes
  // the samples visible.
  bool StayCalibrated() const { return !stop->load(std::memory_order_relaxed); }
};

struct LoadRun {
  std::vector<int64_t> lateness_ns;
  double child_rate = 0;
};

// Runs one calibrated load thread per processor at `duty` while a child
// program computes for `seconds`.
LoadRun RunLoad(int64_t period_ns, double duty, bool staggered, double seconds) {
  const std::vector<int> processors = platform::AllowedProcessors();
  std::atomic<bool> stop{false};
  // Sized once before any thread starts, as the threads hold references to its elements.
  std::vector<BenchLoadThread> loads(processors.size());
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < processors.size(); ++index) {
    loads[index].stop = &stop;
    loads[index].duty = duty;
    // At one pause per 2 ms period this lasts for 400 s.
    loads[index].lateness_ns.reserve(200'000);
    // Spreads the phases evenly over one period: four processors at 10 ms start at 0, 2.5, 5 and
    // 7.5 ms. Multiplying before dividing keeps the integer result exact to the nanosecond.
    const int64_t phase = staggered ? period_ns * static_cast<int64_t>(index) / static_cast<int64_t>(processors.size()) : 0;
    // index and phase are copied because they end with each loop pass; what is captured by
    // reference outlives the join below.
    threads.emplace_back([&, index, phase] {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(processors[index], &set);
      // A refusal is only reported, and that thread then runs unpinned.
      if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) std::fprintf(stderr, "affinity refused\n");
      platform::SetCurrentThreadLevel(platform::ThreadLevel::AboveNormal);
      RunCalibratedPeriods(loads[index], period_ns, phase);
    });
  }
  LoadRun run;
  // Blocks until the child has ended, so stop is set only after the load has covered its whole
  // run.
  run.child_rate = ChildThroughput(seconds);
  stop = true;
  for (std::thread& thread : threads) thread.join();
  for (const BenchLoadThread& load : loads) {
    run.lateness_ns.insert(run.lateness_ns.end(), load.lateness_ns.begin(), load.lateness_ns.end());
  }
  // Quantile indexes straight into this list and needs it in ascending order.
  std::sort(run.lateness_ns.begin(), run.lateness_ns.end());
  return run;
}

// Takes the sample at q times the count, rounded down: of 1000 samples, 0.5 picks index 500 and
// 1.0 is held to 999, the maximum. An empty list gives 0.
double Quantile(const std::vector<int64_t>& sorted, double q) {
  if (sorted.empty()) return 0;
  return static_cast<double>(sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))]);
}

}  // namespace
}  // namespace tardix::bench

int main(int argc, char** argv) {
  using namespace tardix;
  using namespace tardix::bench;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
  const platform::RealtimeGrant grant = platform::EnterRealtimeClass();
  std::printf("load threads: %zu, load priority %s\n", platform::AllowedProcessors().size(),
              grant.levels.above_normal > 0 ? ("SCHED_FIFO " + std::to_string(grant.levels.above_normal)).c_str()
                                            : "normal (no realtime granted)");
  // Measured before any load thread exists; every slow-down below is this rate divided by the rate
  // under load.
  const double alone = ChildThroughput(seconds);
  std::printf("child alone: %.0f units/s\n\n", alone);

  std::printf("duty 0.5 (aim 2.00x), pauses at the same moment\n");
  std::printf("%-8s %10s %10s %10s %10s %12s\n", "period", "late p50", "late p99", "late max", "p50/period",
              "slow-down");
  for (const int64_t period_ms : {2, 5, 10, 20}) {
    const LoadRun run = RunLoad(period_ms * 1'000'000, 0.5, false, seconds);
    // Nanoseconds, so a median of 50 µs in a 2 ms period prints as 2.50 %.
    const double p50 = Quantile(run.lateness_ns, 0.5);
    std::printf("%5lld ms %8.1f µs %8.1f µs %8.1f µs %9.2f %% %11.2fx\n", static_cast<long long>(period_ms),
                p50 / 1e3, Quantile(run.lateness_ns, 0.99) / 1e3, Quantile(run.lateness_ns, 1.0) / 1e3,
                100 * p50 / (static_cast<double>(period_ms) * 1e6), run.child_rate > 0 ? alone / run.child_rate : 0.0);
  }

  std::printf("\nperiod %lld ms: same moment against staggered pauses\n",
              static_cast<long long>(kCalibratedPeriodNs / 1'000'000));
  std::printf("%-6s %8s %12s %12s\n", "duty", "aim", "same", "staggered");
  for (const double duty : {0.5, 0.75, 0.9}) {
    const LoadRun same = RunLoad(kCalibratedPeriodNs, duty, false, seconds);
    const LoadRun staggered = RunLoad(kCalibratedPeriodNs, duty, true, seconds);
    // The aim follows from the share left to the child: duty 0.75 leaves a quarter, hence 4x, and
    // 0.9 gives 10x. A child rate of 0 means no result and prints as 0.00x.
    std::printf("%-6.2f %7.2fx %11.2fx %11.2fx\n", duty, 1 / (1 - duty),
                same.child_rate > 0 ? alone / same.child_rate : 0.0,
                staggered.child_rate > 0 ? alone / staggered.child_rate : 0.0);
  }
  return 0;
}
