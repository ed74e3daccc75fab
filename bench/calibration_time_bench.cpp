// How long a calibration takes on this machine and what it measured, and
// how long a start from its cache takes. Writes the cache where the program
// would ($XDG_CACHE_HOME/tardix/, else ~/.cache/tardix/): point
// XDG_CACHE_HOME at a scratch folder to keep yours.
// Usage: calibration_time_bench [target slow-down]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/scheduling.h"
#include "speed_calibration/curve_source.h"
#include "speed_calibration/machine_limit.h"
#include "throttle/kill_thread.h"

namespace {

class QuietProgress : public tardix::CalibrationProgress {
 public:
  int reports = 0;
  void Report(double, std::string_view) override { ++reports; }
  bool CancelRequested() override { return false; }
};

void PrintCurve(const char* name, const tardix::SlowdownCurve& curve) {
  std::printf("%s: %s\n", name, tardix::LimitMessage(curve).c_str());
  for (const auto& point : curve.points) std::printf("  duty %5.3f  slow-down %6.2fx\n", point.duty, point.slowdown);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tardix;
  const platform::RealtimeGrant grant = platform::EnterRealtimeClass();
  platform::SetCurrentThreadLevel(platform::ThreadLevel::TimeCritical);
  TKillThread load;
  CurveRequest request;
  request.scheduling = grant.levels.above_normal > 0 ? "bench SCHED_FIFO " + std::to_string(grant.levels.above_normal)
                                                     : "bench normal";
  if (argc > 1) request.target = std::atof(argv[1]);
  for (const bool refresh : {true, false}) {
    request.refresh = refresh;
    QuietProgress progress;
    const auto began = std::chrono::steady_clock::now();
    const CurveOutcome outcome = ObtainSlowdownCurves(load, request, progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const char* kind = outcome.kind == CurveOutcome::Kind::kMeasured    ? "measured"
                       : outcome.kind == CurveOutcome::Kind::kFromCache ? "from the cache"
                                                                        : "failed";
    std::printf("%s in %.3f s (%d progress reports)%s%s\n", kind, seconds, progress.reports,
                outcome.message.empty() ? "" : ": ", outcome.message.c_str());
    if (refresh && outcome.curves) {
      PrintCurve("one thread", outcome.curves->one_thread);
      PrintCurve("every processor", outcome.curves->every_processor);
    }
  }
  load.ShutDown();
  return 0;
}
