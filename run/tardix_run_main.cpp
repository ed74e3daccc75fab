// tardix-run: runs one command, or nothing for a given time, while the load
// generator slows the whole machine, then hands back the command's status.
// The load is stopped and shut down before the program exits, whichever
// way the command ended, and never runs after the command's end.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ending_signals.h"
#include "platform/held_command.h"
#include "platform/job_terminal.h"
#include "run/calibrated_load.h"
#include "run/command_run.h"
#include "run/exit_status.h"
#include "run/other_loads_report.h"
#include "run/run_options.h"
#include "run/run_summary.h"
#include "throttle/kill_thread.h"
#include "throttle/load_scheduling.h"

namespace {

using tardix::run::RunOptions;

void PrintNotice(const std::string& notice, const RunOptions& options) {
  if (options.quiet || notice.empty()) return;
  std::fprintf(stderr, "%s\n", notice.c_str());
  std::fflush(stderr);
}

// The load as the command's run pauses, resumes and keeps it; nothing at
// all when the run has no load (--slower 1).
class GeneratorLoad final : public tardix::run::RunLoad {
 public:
  GeneratorLoad(tardix::TKillThread& generator, const RunOptions& options,
                const tardix::run::OtherLoadsLook& other_loads, bool runs)
      : generator_(generator), options_(options), other_loads_(other_loads), runs_(runs) {}
  void Pause() override {
    if (runs_) generator_.Stop();
  }
  void Resume() override {
    if (runs_) generator_.Start();
  }
  void KeepScheduling() override {
    if (runs_) PrintNotice(tardix::KeepLoadScheduling(generator_).notice, options_);
  }
  void CommandStarted() override { other_loads_.Begin(); }

 private:
  tardix::TKillThread& generator_;
  const RunOptions& options_;
  const tardix::run::OtherLoadsLook& other_loads_;
  bool runs_;
};

// Loads the machine for the time --for gave, keeping the scheduling as a
// command's run does. The ending signal that cut it short, or 0.
int LoadForTheTime(GeneratorLoad& load, double seconds) {
  double left = seconds;
  for (;;) {
    const double slice = left < tardix::run::kKeepSchedulingSeconds ? left : tardix::run::kKeepSchedulingSeconds;
    if (const int signal = tardix::platform::WaitForSecondsOrEndingSignal(slice)) return signal;
    left -= slice;
    if (!(left > 0)) return 0;
    load.KeepScheduling();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const tardix::run::ParsedArguments parsed = tardix::run::ParseRunArguments(argc, argv);
  if (!parsed.options) {
    std::fprintf(stderr, "%s\n%s\n", parsed.error.c_str(), tardix::run::kRunHelpHint);
    return tardix::run::kOwnErrorStatus;
  }
  const RunOptions& options = *parsed.options;
  if (options.action == RunOptions::Action::Help) {
    std::fputs(tardix::run::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.action == RunOptions::Action::Version) {
    std::printf("tardix-run (Tardix) %s\n", TARDIX_PRODUCT_VERSION);
    return 0;
  }
  // --slower or --speed: the target is known, and checked, before the
  // command's process exists.
  std::optional<tardix::run::CalibratedTarget> target;
  if (options.slower || options.speed_mhz) {
    const tardix::run::TargetReading reading = tardix::run::ReadTargetOfCommandLine(options);
    if (!reading.target) {
      std::fprintf(stderr, "%s\n", reading.error.c_str());
      return tardix::run::kOwnErrorStatus;
    }
    target = reading.target;
  }

  // The command's process first, before anything about this one changes:
  // it keeps the limits, scheduling, nice level, signal mask and
  // descriptors we were started with, and waits to be released.
  const tardix::platform::JobTerminal terminal;
  const bool own_group = tardix::run::CommandGetsOwnGroup(terminal);
  tardix::platform::HeldCommand held;
  if (options.action == RunOptions::Action::RunCommand) {
    held = tardix::platform::HoldCommand(options.command, own_group);
    if (held.pid <= 0) {
      std::fprintf(stderr, "%s\n", tardix::run::StartFailureMessage(options.command.front(), held.error).c_str());
      return tardix::run::kOwnErrorStatus;
    }
  }

  // Before any thread exists, so every thread inherits the mask and the
  // ending signals reach only the waits below.
  if (!tardix::platform::HoldEndingSignals()) {
    std::fprintf(stderr, "tardix-run: cannot hold the ending signals\n");
    tardix::platform::DiscardCommand(held);
    return tardix::run::kOwnErrorStatus;
  }
  // The look for other loads runs beside the command, never before it, at
  // the scheduling we were started with: made before this thread takes its
  // level, it begins once the command has started.
  const tardix::run::OtherLoadsLook other_loads =
      options.quiet ? tardix::run::OtherLoadsLook()
                    : tardix::run::OtherLoadsLook::Make(options.slower     ? "--slower"
                                                        : options.speed_mhz ? "--speed"
                                                                            : "-f");
  tardix::TKillThread generator;
  generator.SetFactor(options.factor);
  // This thread passes signals on and follows the command: like the
  // window's, the choice keeps it above the load in every mode.
  const tardix::LoadScheduling scheduling = tardix::ObtainLoadScheduling(generator, tardix::ControlProgram::Run);
  PrintNotice(scheduling.notice, options);
  if (options.action == RunOptions::Action::Calibrate) {
    const tardix::run::CalibrationReport report = tardix::run::CalibrateOnly(generator, options, scheduling);
    generator.ShutDown();
    if (report.signal != 0) tardix::platform::EndBySignal(report.signal);
    std::fprintf(report.status == 0 ? stdout : stderr, "%s\n", report.line.c_str());
    std::fflush(nullptr);
    std::_Exit(report.status);
  }
  // The calibrated load's duty, from the cache or a calibration run now.
  bool load_runs = true;
  if (target) {
    const tardix::run::CalibratedStart start =
        tardix::run::PrepareCalibratedLoad(generator, options, *target, scheduling);
    if (!start.cache_notice.empty() && !options.quiet) std::fprintf(stderr, "%s\n", start.cache_notice.c_str());
    if (start.signal != 0 || !start.choice) {
      tardix::platform::DiscardCommand(held);
      generator.ShutDown();
      if (start.signal != 0) tardix::platform::EndBySignal(start.signal);
      std::fprintf(stderr, "%s\n", start.error.c_str());
      std::fflush(nullptr);
      std::_Exit(tardix::run::kOwnErrorStatus);
    }
    load_runs = start.choice->duty > 0;
    if (options.verbose) {
      std::fprintf(stderr, "%s\n",
                   tardix::run::CalibratedVerboseLine(scheduling.summary, *target, *start.choice,
                                                      generator.ThreadCount())
                       .c_str());
      std::fflush(stderr);
    }
  } else if (options.verbose) {
    std::fprintf(stderr, "%s\n",
                 tardix::run::VerboseLine(scheduling.summary, options.factor,
                                          generator.ThreadCount())
                     .c_str());
    std::fflush(stderr);
  }

  // A signal that came while the scheduling was obtained ends the run
  // before the command starts, as it would have ended the command.
  if (const int signal = tardix::platform::TakePendingEndingSignal()) {
    tardix::platform::DiscardCommand(held);
    tardix::platform::EndBySignal(signal);
  }

  GeneratorLoad load(generator, options, other_loads, load_runs);
  if (load_runs) generator.Start();
  tardix::run::RunEnd end;
  if (options.action == RunOptions::Action::RunCommand) {
    end = tardix::run::RunHeldCommand(held, own_group, scheduling.launch_at_lowest_priority && load_runs, terminal,
                                      load);
  } else {
    other_loads.Begin();
    end.signal = LoadForTheTime(load, options.seconds);
  }
  generator.Stop();
  generator.ShutDown();
  // A command that ended before the look did still gets its notice, with
  // the load already stopped.
  other_loads.AwaitEnd(tardix::run::kOtherLoadsNoticeWait);
  // As the window does, the process ends right after the shut down: the
  // generator's destructor would resume the stopped threads to let them
  // finish their cycle, a last burst of load after the command has ended.
  std::fflush(nullptr);
  if (end.signal != 0) tardix::platform::EndBySignal(end.signal);
  std::_Exit(end.status);
}
