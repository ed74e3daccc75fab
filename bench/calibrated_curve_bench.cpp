// The calibrated load against its targets: for a program of one thread and
// one thread per processor, the slow-down measured at 1.5x .. 15x and at
// the machine's limit, with the calibration's time and the time a start
// from the cache takes (ObtainSlowdownCurves alone, and what it adds to a
// whole tardix-run); and, as references, cpulimit -l and a cgroup CPU
// quota set for the same targets. Each loaded run is judged against the
// mean of the alone runs before and after it, so other work on the machine
// weighs on both sides alike. Prints Markdown table rows
// (| measure | measured | target | note |) and appends each point to a
// series file; `plot` draws those files as an SVG. Really slows the
// machine while it runs.
// Usage: calibrated_curve_bench load LABEL SECONDS SERIES_FILE
//        calibrated_curve_bench reference SECONDS SERIES_FILE
//        calibrated_curve_bench plot SVG_FILE CAPTION SERIES_FILE...
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/calibrated_curve_svg.h"
#include "bench/calibrated_workers.h"
#include "bench/median.h"
#include "speed_calibration/curve_source.h"
#include "throttle/kill_thread.h"
#include "throttle/load_scheduling.h"

namespace {

using tardix::bench::WorkerSetup;
using tardix::bench::WorkersThroughput;

constexpr double kTargets[] = {1.5, 2, 3, 4, 6, 8, 10, 15};

int Processors() { return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))); }

std::string Kind(int count) {
  return count == 1 ? "one thread" : std::to_string(count) + " threads (one per processor)";
}

void AddToSeries(const std::string& file, const std::string& series, double target, double measured) {
  std::ofstream out(file, std::ios::app);
  out << series << '\t' << target << '\t' << measured << '\n';
}

// Alternates alone and loaded runs: `loaded` sets the load up for one
// target, runs the workers and takes the load down again.
class AloneBaseline {
 public:
  AloneBaseline(double seconds, int count) : seconds_(seconds), count_(count) {}
  // The slow-down of a run whose throughput was `loaded`: the mean alone
  // throughput around it over `loaded`.
  double SlowdownOf(double loaded) {
    if (before_ == 0) before_ = WorkersThroughput(seconds_, WorkerSetup{count_, {}, {}});
    const double after = WorkersThroughput(seconds_, WorkerSetup{count_, {}, {}});
    const double alone = (before_ + after) / 2;
    before_ = after;
    return loaded > 0 ? alone / loaded : 0;
  }
  void Prime() {
    if (before_ == 0) before_ = WorkersThroughput(seconds_, WorkerSetup{count_, {}, {}});
  }

 private:
  double seconds_;
  int count_;
  double before_ = 0;
};

struct Silent final : tardix::CalibrationProgress {
  void Report(double, std::string_view) override {}
  bool CancelRequested() override { return false; }
};

// Seconds `tardix-run ARGS -- true` takes from start to end.
double TardixRunSeconds(const std::vector<std::string>& args) {
  const char* program = std::getenv("TARDIX_BENCH_TARDIX_RUN");
  std::vector<std::string> words = {program != nullptr ? program : TARDIX_BENCH_TARDIX_RUN};
  words.insert(words.end(), args.begin(), args.end());
  words.insert(words.end(), {"--", "true"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto began = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// What a start from the cache adds to tardix-run: --slower against a
// factor, both ending at once, after one run that fills tardix-run's own
// cache (its scheduling line differs from the window's).
void PrintTardixRunStart(const std::string& label) {
  TardixRunSeconds({"-q", "--slower=2"});
  std::vector<double> calibrated;
  std::vector<double> factor;
  for (int i = 0; i < 5; ++i) {
    calibrated.push_back(1000 * TardixRunSeconds({"-q", "--slower=2"}));
    factor.push_back(1000 * TardixRunSeconds({"-q", "-f", "0"}));
  }
  const double added = tardix::bench::Median(calibrated) - tardix::bench::Median(factor);
  std::printf("| calibrated load, %s: `tardix-run --slower 2 -- true` from the cache, against `-f 0`, medians of 5 | "
              "%+.1f ms | 50 ms | %.1f ms against %.1f ms |\n",
              label.c_str(), added, tardix::bench::Median(calibrated), tardix::bench::Median(factor));
}

void PrintRow(const std::string& what, double measured, double target) {
  const double error = 100.0 * (measured - target) / target;
  std::printf("| %s, asked %.4gx | %.2fx | %.4gx | %+.1f %% |\n", what.c_str(), target, measured, target, error);
  std::fflush(stdout);
}

int MeasureLoad(const std::string& label, double seconds, const std::string& series_file) {
  tardix::TKillThread load;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const tardix::LoadScheduling scheduling = tardix::ObtainLoadScheduling(load);
  if (!scheduling.notice.empty()) std::fprintf(stderr, "%s\n", scheduling.notice.c_str());
  Silent progress;
  tardix::CurveRequest request;
  request.refresh = true;
  request.scheduling = scheduling.summary;
  auto began = std::chrono::steady_clock::now();
  const tardix::CurveOutcome measured = tardix::ObtainSlowdownCurves(load, request, progress);
  const double calibration = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!measured.curves) {
    std::printf("| calibrated load, %s | not measured | | %s |\n", label.c_str(), measured.message.c_str());
    load.ShutDown();
    return 0;
  }
  request.refresh = false;
  std::vector<double> cached_ms;
  bool from_cache = true;
  for (int i = 0; i < 5; ++i) {
    began = std::chrono::steady_clock::now();
    const tardix::CurveOutcome cached = tardix::ObtainSlowdownCurves(load, request, progress);
    cached_ms.push_back(1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    if (cached.kind != tardix::CurveOutcome::Kind::kFromCache) from_cache = false;
  }
  std::sort(cached_ms.begin(), cached_ms.end());
  std::printf("| calibrated load, %s (%s): calibration time | %.2f s | 5 s | %s |\n", label.c_str(),
              scheduling.summary.c_str(), calibration, measured.message.c_str());
  std::printf("| calibrated load, %s: start from the cache, median of 5 | %.2f ms | 50 ms | %s |\n", label.c_str(),
              cached_ms[2], from_cache ? "read from the cache each time" : "the cache was NOT used");
  // As root only: started by the bench as a RealtimeKit user, tardix-run
  // got no realtime from the service and the bench itself was killed
  // (SIGKILL) soon after, so that user's figure is the one above.
  if (geteuid() == 0) PrintTardixRunStart(label);
  for (const int count : {1, Processors()}) {
    const tardix::SlowdownCurve& curve =
        count == 1 ? measured.curves->one_thread : measured.curves->every_processor;
    std::printf("| calibrated load, %s, %s: the limit | %.2fx | | %s |\n", label.c_str(), Kind(count).c_str(),
                curve.limit, curve.limit_reason.c_str());
    std::vector<double> targets(std::begin(kTargets), std::end(kTargets));
    targets.push_back(curve.limit);
    AloneBaseline alone(seconds, count);
    for (const double target : targets) {
      const std::optional<double> duty = tardix::DutyForSlowdown(curve, target);
      if (!duty) {
        std::printf("| calibrated load, %s, %s, asked %.4gx | beyond the limit | %.4gx | the limit is %.2fx |\n",
                    label.c_str(), Kind(count).c_str(), target, target, curve.limit);
        continue;
      }
      std::fprintf(stderr, "calibrated_curve_bench: %s, %s, %.4gx\n", label.c_str(), Kind(count).c_str(), target);
      alone.Prime();
      tardix::DutyTable duties;
      duties.fill(*duty);
      load.UseCalibratedDuties(duties);
      load.SetFactor(tardix::kMaximumFactor);
      const std::string notice = tardix::KeepLoadScheduling(load).notice;
      if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
      load.Start();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const double loaded = WorkersThroughput(seconds, WorkerSetup{count, {}, {}});
      load.Stop();
      const double slowdown = alone.SlowdownOf(loaded);
      char what[256];
      std::snprintf(what, sizeof what, "calibrated load, %s, %s (duty %.1f %%)", label.c_str(), Kind(count).c_str(),
                    100 * *duty);
      PrintRow(what, slowdown, target);
      AddToSeries(series_file, "Tardix, " + label + ", " + Kind(count), target, slowdown);
    }
  }
  load.UseCalibratedDuties(std::nullopt);
  load.SetFactor(0);
  load.ShutDown();
  return 0;
}

// A cgroup with a CPU quota: cgroup v2's cpu.max where the cpu controller
// is on, else cgroup v1's cpu.cfs_quota_us. Removed when done.
class QuotaGroup {
 public:
  QuotaGroup() {
    const std::string name = "tardix-bench-" + std::to_string(getpid());
    std::ifstream controllers("/sys/fs/cgroup/cgroup.subtree_control");
    std::string words((std::istreambuf_iterator<char>(controllers)), std::istreambuf_iterator<char>());
    if (words.find("cpu") != std::string::npos && mkdir(("/sys/fs/cgroup/" + name).c_str(), 0755) == 0) {
      folder_ = "/sys/fs/cgroup/" + name;
      v2_ = true;
    } else if (access("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", F_OK) == 0 &&
               mkdir(("/sys/fs/cgroup/cpu/" + name).c_str(), 0755) == 0) {
      folder_ = "/sys/fs/cgroup/cpu/" + name;
    } else {
      why_not_ = access("/sys/fs/cgroup/cgroup.controllers", F_OK) == 0
                     ? "no writable cgroup with the cpu controller (cgroup v2 without cpu in cgroup.subtree_control, "
                       "and no cgroup v1 cpu hierarchy)"
                     : "no writable cgroup with the cpu controller";
    }
  }
  ~QuotaGroup() {
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  bool usable() const { return !folder_.empty(); }
  const std::string& why_not() const { return why_not_; }
  std::string kind() const { return v2_ ? "cgroup v2 cpu.max" : "cgroup v1 cpu.cfs_quota_us"; }
  std::string procs() const { return folder_ + "/cgroup.procs"; }
  // At most `processors` processors' worth of time, in 100 ms periods.
  bool SetQuota(double processors) {
    const long quota = std::lround(processors * 100000);
    if (v2_) return Write(folder_ + "/cpu.max", std::to_string(quota) + " 100000");
    return Write(folder_ + "/cpu.cfs_period_us", "100000") && Write(folder_ + "/cpu.cfs_quota_us", std::to_string(quota));
  }

 private:
  static bool Write(const std::string& file, const std::string& text) {
    std::ofstream out(file);
    out << text << '\n';
    return static_cast<bool>(out.flush());
  }
  std::string folder_;
  std::string why_not_;
  bool v2_ = false;
};

int MeasureReferences(double seconds, const std::string& series_file) {
  const bool cpulimit = system("command -v cpulimit >/dev/null 2>&1") == 0;
  if (!cpulimit) std::printf("| cpulimit -l | not measured | | cpulimit is not installed (scripts/install-deps.sh bench) |\n");
  QuotaGroup group;
  if (!group.usable()) std::printf("| cgroup CPU quota | not measured | | %s |\n", group.why_not().c_str());
  for (const int count : {1, Processors()}) {
    AloneBaseline alone(seconds, count);
    for (const double target : kTargets) {
      if (cpulimit) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%ld", std::max(1L, std::lround(100 / target)));
        std::fprintf(stderr, "calibrated_curve_bench: cpulimit -l %s, %s\n", limit, Kind(count).c_str());
        alone.Prime();
        const double loaded =
            WorkersThroughput(seconds, WorkerSetup{count, {"cpulimit", "-q", "-f", "-l", limit, "--"}, {}});
        const double slowdown = alone.SlowdownOf(loaded);
        PrintRow("cpulimit -l " + std::string(limit) + " on each process, " + Kind(count), slowdown, target);
        AddToSeries(series_file, "cpulimit -l, " + Kind(count), target, slowdown);
      }
      if (group.usable()) {
        std::fprintf(stderr, "calibrated_curve_bench: %s, %s\n", group.kind().c_str(), Kind(count).c_str());
        if (!group.SetQuota(count / target)) {
          std::printf("| %s | not measured | | the quota could not be set |\n", group.kind().c_str());
          continue;
        }
        alone.Prime();
        const double loaded = WorkersThroughput(seconds, WorkerSetup{count, {}, group.procs()});
        const double slowdown = alone.SlowdownOf(loaded);
        char what[160];
        std::snprintf(what, sizeof what, "%s of %.3g processors, %s", group.kind().c_str(), count / target,
                      Kind(count).c_str());
        PrintRow(what, slowdown, target);
        AddToSeries(series_file, "cgroup quota, " + Kind(count), target, slowdown);
      }
    }
  }
  return 0;
}

int Plot(const std::string& svg_file, const std::string& caption, const std::vector<std::string>& series_files) {
  std::vector<tardix::bench::SlowdownSeries> series;
  std::map<std::string, std::size_t> index;
  for (const std::string& file : series_files) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name;
      double target = 0;
      double measured = 0;
      if (!std::getline(fields, name, '\t') || !(fields >> target >> measured)) continue;
      if (!index.count(name)) {
        index[name] = series.size();
        series.push_back({name, {}});
      }
      series[index[name]].points.emplace_back(target, measured);
    }
  }
  std::ofstream out(svg_file);
  out << tardix::bench::CalibratedCurveSvg(series, caption);
  return out.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "load" && argc == 5) return MeasureLoad(argv[2], std::atof(argv[3]), argv[4]);
  if (mode == "reference" && argc == 4) return MeasureReferences(std::atof(argv[2]), argv[3]);
  if (mode == "plot" && argc >= 5) return Plot(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  std::fprintf(stderr,
               "usage: calibrated_curve_bench load LABEL SECONDS SERIES_FILE\n"
               "       calibrated_curve_bench reference SECONDS SERIES_FILE\n"
               "       calibrated_curve_bench plot SVG_FILE CAPTION SERIES_FILE...\n");
  return 2;
}
