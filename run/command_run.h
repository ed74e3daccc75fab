// Following a released command to its end as a job-control shell follows a
// job: signals passed on once, the terminal's foreground handed to the
// command's group and back, the command's stops mirrored by the load and
// by tardix-run itself, and the scheduling checked again now and then.
#pragma once

#include <sys/types.h>

#include "platform/held_command.h"
#include "platform/job_terminal.h"

namespace tardix::run {

// What the run does to the load while it follows the command.
class RunLoad {
 public:
  virtual ~RunLoad() = default;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Called every kKeepSchedulingSeconds while the load runs: asks for the
  // scheduling again where a thread lost it.
  virtual void KeepScheduling() = 0;
  // Called once the command's program has been loaded (its exec
  // succeeded): what was held back so as not to delay its start may begin.
  virtual void CommandStarted() {}
};

inline constexpr double kKeepSchedulingSeconds = 3.0;

// How tardix-run is to end: as `signal` would (when not 0), or with
// `status`.
struct RunEnd {
  int status = 0;
  int signal = 0;
};

// Whether the command gets a process group of its own. It does when
// tardix-run leads its own group (a job-control shell made it a job), or
// when it is not in the terminal's foreground group (no terminal, a
// background job, under timeout(1)): there every signal sent to tardix-run
// or to its group is passed on once by tardix-run. In the foreground group
// of another process (a script run without job control, a pipeline) the
// command stays in that group, so the terminal's Ctrl+C reaches the script
// too and the command may read the terminal; signals the terminal sent are
// then not passed on, the command had them already.
bool CommandGetsOwnGroup(const platform::JobTerminal& terminal);

// Lets `held` run (at nice 19 when `lowest_priority`) and follows it until
// it ends. The load runs meanwhile, except while the command is stopped.
// Needs platform::HoldEndingSignals first; called by the thread that held
// them.
RunEnd RunHeldCommand(platform::HeldCommand& held, bool own_group, bool lowest_priority,
                      const platform::JobTerminal& terminal, RunLoad& load);

}  // namespace tardix::run
