// The exit status tardix-run passes back, as shells form theirs: the
// command's own, 128 + a signal's number, 127 and 126 when it did not run.
#pragma once

#include <string>

#include "platform/process.h"

namespace tardix::run {

// tardix-run's own errors, bad arguments among them, as nice(1), env(1)
// and timeout(1) report theirs: apart from any status of the command's.
inline constexpr int kOwnErrorStatus = 125;
inline constexpr int kNotExecutableStatus = 126;
inline constexpr int kNotFoundStatus = 127;
// A command whose status the system did not report counts as failed.
inline constexpr int kUnknownStatus = 1;

// The command's exit code, or platform::SignalStatus of the signal that
// killed it (128 + its number, what a shell reports, and tardix-run's status
// when it cannot end by that signal itself).
int CommandStatus(const platform::ExitStatus& status);

// 127 when the command was not found (ENOENT), 126 for any other reason it
// could not be run. `error` is StartedProgram::error.
int StartFailureStatus(int error);

// The one line (without a newline) that says why `command` did not run:
// "tardix-run: NAME: command not found" for a name searched on PATH, else
// the system's description of `error`.
std::string StartFailureMessage(const std::string& command, int error);

}  // namespace tardix::run
