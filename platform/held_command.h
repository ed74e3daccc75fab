// A command's process forked at the very start of a program, before the
// program changes anything about itself, and held until the program lets
// it go. The command then starts with what the program was started with:
// its limits (RLIMIT_RTTIME among them), scheduling policy, nice level,
// signal mask and dispositions, and every inherited descriptor, rather
// than what the program made of them since.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tardix::platform {

// The exit status of a held process whose program ended without letting
// it go: it runs nothing.
inline constexpr int kAbandonedCommandStatus = 125;

struct HeldCommand {
  pid_t pid = 0;      // 0 when no process could be created
  int error = 0;      // why not (errno(3))
  int go = -1;        // our end of the line the process waits on
  int failure = -1;   // our end of the line its exec failure comes back on
  std::string name;   // argv[0]
};

// Forks the process that will run `argv`. Call it before creating any
// thread and before changing limits, scheduling, the signal mask or
// dispositions. With `own_group` the process is the leader of a process
// group of its own by the time this returns. The process itself changes
// only one thing at once: a realtime policy (SCHED_FIFO, SCHED_RR) is set
// back to SCHED_OTHER, so a command never outranks the load it runs under;
// SCHED_BATCH and SCHED_IDLE stay. Both lines are close-on-exec. When this
// process ends without ReleaseCommand, the held one reads end of file and
// exits with kAbandonedCommandStatus.
HeldCommand HoldCommand(const std::vector<std::string>& argv, bool own_group);

// Lets the command run, at nice 19 (the lowest priority of normal
// scheduling) when `lowest_priority`, else at the nice level it has. It
// runs exactly `argv`: argv[0] is searched in PATH when it has no '/', and
// a file the system cannot execute is run through /bin/sh, both as
// execvp(3) does. It runs with the environment this program was started
// with, also where the C library removed part of ours at a privileged start
// (see starting_environment.h): the command holds no capability. Returns once the program has been loaded: 0, or the
// error number of the failed start (ENOENT: not found, also when a PATH
// directory could not be searched; EACCES, EISDIR... : found but could not
// be run). The process must be waited for either way (after a failure it
// exits 127).
int ReleaseCommand(HeldCommand& held, bool lowest_priority);

// Ends a held command that was never released: it exits without running
// anything and is reaped here.
void DiscardCommand(HeldCommand& held);

}  // namespace tardix::platform
