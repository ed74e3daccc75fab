// What a program that follows a command as a job asks of the system
// besides the terminal (platform/job_terminal.h): signals sent to the
// job, and whether this process leads its own process group or session.
#pragma once

namespace tardix::platform {

// Sends `signal` to the process `pid`; a signal that cannot be sent (the
// process is gone) is dropped.
void SignalProcess(int pid, int signal);

// Continues a stopped job: SIGCONT to the whole process group `pid` leads
// when `own_group`, then to the process `pid` itself.
void ContinueJob(int pid, bool own_group);

// This process leads its own process group: a job-control shell started
// it as a job of its own.
bool LeadsOwnProcessGroup();

// This process leads its session (setsid(1), a terminal emulator's child).
bool LeadsOwnSession();

// What a signal AwaitSignal took (platform/ending_signals.h) is: a child
// stopped, continued or ended (SIGCHLD); this process continued (SIGCONT);
// the terminal hung up (SIGHUP).
bool IsChildChange(int signal);
bool IsContinue(int signal);
bool IsHangUp(int signal);

}  // namespace tardix::platform
