// tardix-run: runs one command, or nothing for a given time, while the load
// generator slows the whole machine, then hands back the command's status.
// The load is stopped and shut down before the program exits, whichever
// way the command ended, and never runs after the command's end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ending_signals.h"
#include "platform/process.h"
#include "run/exit_status.h"
#include "run/run_options.h"
#include "throttle/kill_thread.h"
#include "throttle/load_scheduling.h"
#include "throttle/other_loads.h"

namespace {

using tardix::run::RunOptions;

// Starts the command and waits for its end; its status for our exit.
int RunCommand(const RunOptions& options, bool lowest_priority) {
  tardix::platform::ProgramStart start;
  start.argv = options.command;
  start.lowest_priority = lowest_priority;
  const tardix::platform::StartedProgram started = tardix::platform::StartProgram(start);
  if (!started.process) {
    std::fprintf(stderr, "%s\n", tardix::run::StartFailureMessage(options.command.front(), started.error).c_str());
    return tardix::run::StartFailureStatus(started.error);
  }
  return tardix::run::CommandStatus(tardix::platform::WaitRelayingSignals(*started.process));
}

}  // namespace

int main(int argc, char** argv) {
  const tardix::run::ParsedArguments parsed = tardix::run::ParseRunArguments(argc, argv);
  if (!parsed.options) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return tardix::run::kUsageStatus;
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

  // Before any thread exists, so every thread inherits the mask and the
  // ending signals reach only the waits below.
  if (!tardix::platform::HoldEndingSignals()) {
    std::fprintf(stderr, "tardix-run: cannot hold the ending signals\n");
    return 1;
  }
  tardix::TKillThread generator;
  generator.Factor.store(options.factor);
  const tardix::LoadScheduling scheduling = tardix::ObtainLoadScheduling(generator);
  if (!scheduling.notice.empty()) std::fprintf(stderr, "%s\n", scheduling.notice.c_str());
  const std::string other_loads = tardix::NoticeOfOtherRunningLoads();
  if (!other_loads.empty()) std::fprintf(stderr, "%s\n", other_loads.c_str());
  std::fflush(stderr);

  generator.Start();
  int status = 0;
  if (options.action == RunOptions::Action::RunCommand) {
    status = RunCommand(options, scheduling.launch_at_lowest_priority);
  } else {
    tardix::platform::WaitForSecondsOrEndingSignal(options.seconds);
  }
  generator.Stop();
  generator.ShutDown();
  // As the window does, the process ends right after the shut down: the
  // generator's destructor would resume the stopped threads to let them
  // finish their cycle, a last burst of load after the command has ended.
  std::fflush(nullptr);
  std::_Exit(status);
}
