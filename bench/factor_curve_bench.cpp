// Measures the factor curve: for each slow-down factor, the throughput of an
// unpinned CPU-bound program at normal priority relative to no load, under
// the load generator and, as a reference, under stress-ng's --cpu-load at the
// same load. No-load baselines alternate with the loaded measurements, so
// other work on the machine shifts both sides alike. Prints Markdown table
// rows (| measure | Tardix | virtual speed shown | reference |) and writes the
// curve as an SVG. Takes 19 measurements' time and really slows the machine.
// Usage: factor_curve_bench [seconds per measurement] [svg path]
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/factor_curve_svg.h"
#include "bench/child_throughput.h"
#include "platform/process.h"
#include "platform/scheduling.h"
#include "throttle/kill_thread.h"
#include "throttle/speed_text.h"

namespace {

using tardix::bench::ChildThroughput;

using Clock = std::chrono::steady_clock;

// Starts `stress-ng --cpu N --cpu-load P`, its output discarded; nullopt
// when it cannot be started (not installed). The timeout is a safety net:
// the bench ends it with SIGTERM, on which stress-ng stops its workers
// (stress-ng(1), "--timeout").
std::optional<tardix::platform::ProcessHandle> StartStressNg(unsigned processors, int load, double seconds) {
  tardix::platform::ProgramStart start;
  start.argv = {"stress-ng", "--cpu", std::to_string(processors), "--cpu-load", std::to_string(load),
                "--timeout", std::to_string(static_cast<int>(seconds) + 5) + "s", "--quiet"};
  start.discard_output = true;
  return tardix::platform::StartProgram(start).process;
}

void EndStressNg(tardix::platform::ProcessHandle process) {
  kill(process.pid, SIGTERM);
  tardix::platform::WaitForProcess(process);
}

// The kernel's cap on realtime threads (sched(7), "Limiting the CPU usage of
// real-time and deadline processes"): it alone leaves normal threads a share
// even if the load never paused.
std::string RealtimeThrottling() {
  long runtime = 0;
  long period = 0;
  std::FILE* runtime_file = std::fopen("/proc/sys/kernel/sched_rt_runtime_us", "r");
  std::FILE* period_file = std::fopen("/proc/sys/kernel/sched_rt_period_us", "r");
  const bool read = runtime_file && period_file && std::fscanf(runtime_file, "%ld", &runtime) == 1 &&
                    std::fscanf(period_file, "%ld", &period) == 1 && period > 0;
  if (runtime_file) std::fclose(runtime_file);
  if (period_file) std::fclose(period_file);
  if (!read) return "unknown";
  if (runtime < 0) return "off";
  char text[96];
  std::snprintf(text, sizeof text, "realtime capped at %.0f %% per period", 100.0 * static_cast<double>(runtime) / period);
  return text;
}

double VirtualSpeedPercent(int factor) { return tardix::VirtualSpeedMhz(100.0, factor); }

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
  const std::string svg_path = argc > 2 ? argv[2] : "factor-curve.svg";

  // What else ran on the machine, for the plot's caption (proc(5), /proc/loadavg).
  char load_average[16] = "unknown";
  if (std::FILE* loadavg = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(loadavg, "%15s", load_average) != 1) std::snprintf(load_average, sizeof load_average, "unknown");
    std::fclose(loadavg);
  }

  const tardix::platform::RealtimeGrant grant = tardix::platform::EnterRealtimeClass();
  // The controlling thread runs where the program's GUI thread does, above
  // the load; otherwise the load would starve the calls that stop it.
  tardix::platform::SetCurrentThreadLevel(tardix::platform::ThreadLevel::TimeCritical);
  tardix::TKillThread generator;
  const unsigned processors = static_cast<unsigned>(generator.ThreadCount());

  std::vector<tardix::bench::CurvePoint> points;
  bool have_stress_ng = true;
  double rate_at_98 = 0;
  double baseline_at_98 = 0;
  // Baselines alternate with the loaded measurements; each factor is judged
  // against the mean of the baselines before and after it, so a drift in
  // other work during its two measurements weighs on both sides alike.
  double baseline_before = ChildThroughput(seconds);
  for (const int factor : {0, 10, 25, 50, 75, 98}) {
    std::fprintf(stderr, "factor_curve_bench: factor %d\n", factor);
    tardix::bench::CurvePoint point;
    point.factor = factor;

    generator.SetFactor(factor);
    generator.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double rate = ChildThroughput(seconds);
    generator.Stop();

    std::optional<double> stressed;
    if (have_stress_ng) {
      if (const auto stress = StartStressNg(processors, factor, seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stressed = ChildThroughput(seconds);
        EndStressNg(*stress);
      } else {
        have_stress_ng = false;
      }
    }

    const double baseline_after = ChildThroughput(seconds);
    const double baseline = (baseline_before + baseline_after) / 2;
    baseline_before = baseline_after;
    point.tardix_percent = 100.0 * rate / baseline;
    if (stressed) point.stress_ng_percent = 100.0 * *stressed / baseline;
    if (factor == 98) {
      rate_at_98 = rate;
      baseline_at_98 = baseline;
    }
    points.push_back(point);
  }
  generator.SetFactor(0);

  for (const auto& point : points) {
    char reference[128] = "stress-ng not installed";
    if (point.stress_ng_percent) {
      std::snprintf(reference, sizeof reference, "stress-ng --cpu %u --cpu-load %d: %.1f %%", processors, point.factor,
                    *point.stress_ng_percent);
    }
    std::printf("| CPU-bound program at factor %d, vs. no load | %.1f %% | %.0f %% | %s |\n", point.factor,
                point.tardix_percent, VirtualSpeedPercent(point.factor), reference);
  }
  // The machine never locks: with every processor loaded at 98 by realtime
  // threads, a normal program still gets processor time.
  const bool realtime = grant.levels.above_normal > 0;
  char load_kind[64] = "normal priority, realtime refused";
  if (realtime) std::snprintf(load_kind, sizeof load_kind, "realtime SCHED_FIFO %d", grant.levels.above_normal);
  std::printf("| machine never locks: normal-priority program while factor 98 loads all %u processors (%s) | %s: %.0f units/s, %.1f %% | | alone: %.0f units/s; kernel realtime throttling: %s |\n",
              processors, load_kind, rate_at_98 > 0 ? "progresses" : "STARVED", rate_at_98,
              100.0 * rate_at_98 / baseline_at_98, baseline_at_98, RealtimeThrottling().c_str());

  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  const std::string caption = std::string(date) + ", " + std::to_string(processors) + " processors, " +
                              (realtime ? "realtime load" : "normal-priority load") + ", load average " +
                              load_average + " at start";
  std::FILE* file = std::fopen(svg_path.c_str(), "w");
  if (file == nullptr) {
    std::perror(svg_path.c_str());
    return 1;
  }
  const std::string svg = tardix::bench::FactorCurveSvg(points, caption);
  std::fwrite(svg.data(), 1, svg.size(), file);
  std::fclose(file);
  std::fprintf(stderr, "factor_curve_bench: plot written to %s\n", svg_path.c_str());
  return 0;
}
