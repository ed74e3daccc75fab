// How a process ended, read from the status waitpid(2) reports: the one
// reading of a wait status, for the processes this program waits for and
// for the program starter's children.
#pragma once

#include "platform/process.h"

namespace tardix::platform {

// Exited with its code, Killed with the signal's number, else Unknown (a
// stop or a continuation is no end). Async-signal-safe: plain arithmetic.
ExitStatus ExitStatusFromWaitStatus(int status);

}  // namespace tardix::platform
