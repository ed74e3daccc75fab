// Measures the load generator on this machine and prints one table: for
// each factor, the throughput of an unpinned CPU-bound program (a child
// process at normal priority) relative to no load, and the load threads'
// share of processor time; then the stop latency and the cost of running at
// factor 0. Runs for about half a minute and really slows the machine.
// Usage: throttle_bench [seconds per factor, default 2]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/child_throughput.h"
#include "bench/median.h"
#include "platform/scheduling.h"
#include "throttle/kill_thread.h"

namespace {

using tardix::bench::ChildThroughput;
using tardix::bench::Median;

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const tardix::platform::RealtimeGrant grant = tardix::platform::EnterRealtimeClass();
  std::printf("load threads: %s (SCHED_FIFO %d)\n", grant.levels.above_normal > 0 ? "realtime" : "normal priority",
              grant.levels.above_normal);
  if (grant.levels != tardix::platform::kFullRealtime) std::printf("realtime granted only up to priority %d\n", grant.ceiling);
  // The controlling thread runs where the program's GUI thread does, above
  // the load; otherwise the load would starve the very calls that stop it.
  tardix::platform::SetCurrentThreadLevel(tardix::platform::ThreadLevel::TimeCritical);

  tardix::TKillThread generator;
  const unsigned processors = static_cast<unsigned>(generator.ThreadCount());
  const double baseline = ChildThroughput(seconds);
  std::printf("processors: %u, CPU-bound program alone: %.0f units/s\n\n", processors, baseline);
  std::printf("| factor | program throughput vs. no load | virtual speed shown | load threads' share of processor time |\n");
  std::printf("|---:|---:|---:|---:|\n");

  bool started = false;
  for (const int factor : {0, 10, 25, 50, 75, 98}) {
    generator.Factor = factor;
    if (!started) {
      generator.Start();
      started = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t load_before = generator.ProcessorTimeNs();
    const auto wall_before = Clock::now();
    const double rate = ChildThroughput(seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    const double load_share = static_cast<double>(generator.ProcessorTimeNs() - load_before) / 1e9 / (wall * processors);
    std::printf("| %d | %.1f %% | %d %% | %.1f %% |\n", factor, 100.0 * rate / baseline, 100 - factor, 100.0 * load_share);
  }

  // Stop latency: from the Stop call until every load thread has stopped
  // (Stop returns once each has acknowledged from its suspend handler).
  generator.Factor = 98;
  std::vector<double> stop_us;
  std::vector<double> start_us;
  for (int round = 0; round < 50; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto before = Clock::now();
    generator.Stop();
    stop_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto resume = Clock::now();
    generator.Start();
    start_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - resume).count());
  }
  std::printf("\nstop latency (all %u threads halted): median %.1f us, worst %.1f us\n", processors, Median(stop_us),
              *std::max_element(stop_us.begin(), stop_us.end()));
  std::printf("start call: median %.1f us\n", Median(start_us));

  // Cost of running at factor 0.
  generator.Factor = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t before = generator.ProcessorTimeNs();
  const auto wall_before = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  const double cost = static_cast<double>(generator.ProcessorTimeNs() - before) / 1e9 / wall;
  std::printf("cost at factor 0: %.3f %% of one core (all %u threads together)\n", 100.0 * cost, processors);
  generator.Stop();
  return 0;
}
