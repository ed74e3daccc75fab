// Setting tardix-run's load to the duty --slower or --speed needs.
#include "run/calibrated_load.h"

#include <chrono>
#include <cstdio>

#include "cpu_id/cpu_id.h"
#include "platform/ending_signals.h"
#include "run/exit_status.h"
#include "speed_calibration/curve_source.h"
#include "throttle/kill_thread.h"

namespace tardix::run {
namespace {

// Says once, on standard error, that a calibration runs (unless --quiet),
// and ends it at an ending signal, which it keeps for the caller.
class CommandLineProgress final : public CalibrationProgress {
 public:
  explicit CommandLineProgress(bool quiet) : quiet_(quiet) {}
  void Report(double, std::string_view) override {
    // The first report prints the notice and sets said_, so the reports that follow return here
    // however many come. With --quiet the flag is never set and nothing is printed; the arguments
    // of Report are not shown in either case.
    if (said_ || quiet_) return;
    said_ = true;
    std::fprintf(stderr, "tardix-run: calibrating the load on this machine (at most about 5 s, then cached)\n");
    std::fflush(stderr);
  }
  bool CancelRequested() override {
    // A pending signal is taken only while none is held. The first one taken therefore stays the
    // answer, and each later call goes on asking for the calibration to end.
    if (signal_ == 0) signal_ = platform::TakePendingEndingSignal();
    return signal_ != 0;
  }
  int signal() const { return signal_; }

 private:
  bool quiet_;
  bool said_ = false;
  int signal_ = 0;
};

// Both ways of calibrating meet here. PrepareCalibratedLoad passes a target and, with --speed, a
// clock; CalibrateOnly passes neither and forces the refresh.
CurveOutcome Obtain(TKillThread& load, bool refresh, const LoadScheduling& scheduling, std::optional<double> target,
                    std::optional<double> clock_mhz, CommandLineProgress& progress) {
  CurveRequest request;
  request.refresh = refresh;
  request.scheduling = scheduling.summary;
  request.target = target;
  request.probe_nice = scheduling.StartedProgramsNice();
  request.clock_mhz = clock_mhz;
  return ObtainSlowdownCurves(load, request, progress);
}

// The calibration's own message says that it failed, and why.
std::string FailureLine(const CurveOutcome& outcome) {
  // A message that already starts with "calibration" gets only the program's name, so the words do
  // not appear twice. Another one, say "no timer", becomes "tardix-run: calibration failed: no
  // timer", and an empty one drops the colon.
  if (outcome.message.rfind("calibration", 0) == 0) return "tardix-run: " + outcome.message;
  return "tardix-run: calibration failed" + (outcome.message.empty() ? std::string() : ": " + outcome.message);
}

}  // namespace

TargetReading ReadTargetOfCommandLine(const RunOptions& options) {
  double measured_mhz = 0;
  // Only --speed needs the clock. With --slower the 0 goes on unread, and neither the cache nor
  // the measurement costs any time.
  if (options.speed_mhz) {
    if (const std::optional<double> cached = CachedClockMhz()) {
      measured_mhz = *cached;
    } else {
      const TCPUID processor;
      measured_mhz = processor.ProcessorSpeed();
    }
  }
  return ReadCalibratedTarget(options, measured_mhz);
}

CalibratedStart PrepareCalibratedLoad(TKillThread& load, const RunOptions& options, const CalibratedTarget& target,
                                      const LoadScheduling& scheduling) {
  CalibratedStart start;
  // This comes before the progress object and the curves: a target of 1x returns with the load
  // untouched, nothing measured and no notice printed.
  if (const std::optional<DutyChoice> none = ChoiceWithoutLoad(target)) {
    start.choice = none;
    return start;
  }
  CommandLineProgress progress(options.quiet);
  std::optional<double> clock_mhz;
  // The clock goes into the request only when --speed led to a measured one; with --slower it
  // stays empty.
  if (target.asked_mhz && target.measured_mhz > 0) clock_mhz = target.measured_mhz;
  const CurveOutcome outcome = Obtain(load, options.calibrate, scheduling, target.slowdown, clock_mhz, progress);
  start.signal = progress.signal();
  // The signal is tested before the curves, so a calibration cut short is reported as that signal
  // and not as a failure.
  if (start.signal != 0) return start;
  if (!outcome.curves) {
    start.error = FailureLine(outcome);
    return start;
  }
  // A message that comes along with curves is no failure, so it becomes a notice and the start
  // goes on.
  if (!outcome.message.empty()) start.cache_notice = "tardix-run: " + outcome.message;
  ChoiceOutcome chosen = ChooseDuty(outcome.curves->one_thread, target);
  if (!chosen.choice) {
    start.error = chosen.error;
    return start;
  }
  // Every factor means the chosen duty, so the load runs at it whatever
  // the factor; the factor's own cycle is never used.
  DutyTable duties;
  duties.fill(chosen.choice->duty);
  load.UseCalibratedDuties(duties);
  load.SetFactor(kMaximumFactor);
  start.choice = chosen.choice;
  return start;
}

CalibrationReport CalibrateOnly(TKillThread& load, const RunOptions& options, const LoadScheduling& scheduling) {
  CommandLineProgress progress(options.quiet);
  const auto began = std::chrono::steady_clock::now();
  // The refresh is always true here, so the curves are asked for afresh whatever the options hold.
  const CurveOutcome outcome = Obtain(load, true, scheduling, std::nullopt, std::nullopt, progress);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  CalibrationReport report;
  report.signal = progress.signal();
  if (report.signal != 0) return report;
  if (!outcome.curves) {
    report.line = FailureLine(outcome);
    report.status = kOwnErrorStatus;
    return report;
  }
  const SlowdownCurve& one = outcome.curves->one_thread;
  const SlowdownCurve& every = outcome.curves->every_processor;
  report.line = "tardix-run: calibrated in " + Figure(seconds) + " s on a quiet machine: at most " +
                Figure(one.limit) + "x slower for a program of one thread, " + Figure(every.limit) +
                "x for one thread per processor" + (one.limit_reason.empty() ? "" : "; " + one.limit_reason);
  // The message goes on a second line of the same report, and the status stays 0 because the
  // curves were obtained.
  if (!outcome.message.empty()) report.line += "\ntardix-run: " + outcome.message;
  return report;
}

}  // namespace tardix::run
