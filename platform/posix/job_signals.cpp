// POSIX implementation of platform/job_signals.h.
#include "platform/job_signals.h"

#include <signal.h>
#include <unistd.h>

namespace tardix::platform {

// Thin wrappers over kill(2), the process-id calls and signal-number comparisons, which keep no
// state; kill's result is dropped, so a vanished process goes unreported.
void SignalProcess(int pid, int signal) { kill(pid, signal); }

void ContinueJob(int pid, bool own_group) {
  // A negative pid names a group: for 500, -500 reaches group 500.
  if (own_group) kill(-pid, SIGCONT);
  kill(pid, SIGCONT);
}

bool LeadsOwnProcessGroup() { return getpgrp() == getpid(); }

bool LeadsOwnSession() { return getsid(0) == getpid(); }

bool IsChildChange(int signal) { return signal == SIGCHLD; }

bool IsContinue(int signal) { return signal == SIGCONT; }

bool IsHangUp(int signal) { return signal == SIGHUP; }

}  // namespace tardix::platform
