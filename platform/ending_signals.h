// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), received
// synchronously by one controlling thread instead of by handlers, so that a
// program can pass them on to a child it runs or end a timed wait early.
#pragma once

#include "platform/process.h"

namespace tardix::platform {

// Blocks the ending signals and SIGCHLD in the calling thread. Threads
// created afterwards inherit the mask, so the signals stay pending for the
// waits below instead of ending the process. An ending signal that is
// ignored at this point (as a shell has SIGINT ignored in background jobs)
// is left ignored and plays no part below. Call it once, before creating
// any thread. Returns false when the system refused (the mask is
// unchanged).
bool HoldEndingSignals();

// Waits until `process` has ended and returns how it ended (reaped, as
// WaitForProcess). An ending signal sent to this process by another one
// (kill(1), a service manager) is passed on to `process`; one the terminal
// sent (Ctrl+C, a hang-up) went to the whole process group, so it is passed
// on only when the child has left our group, and never twice. Needs
// HoldEndingSignals first.
// Called by the thread that held the signals.
ExitStatus WaitRelayingSignals(ProcessHandle process);

// Waits `seconds`, or until an ending signal arrives. Returns the signal's
// number, or 0 when the time ran out. Needs HoldEndingSignals first.
int WaitForSecondsOrEndingSignal(double seconds);

}  // namespace tardix::platform
