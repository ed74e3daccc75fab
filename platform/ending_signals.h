// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT),
// and SIGCHLD and SIGCONT, received synchronously by one controlling thread
// instead of by handlers, so that a program can pass them on to a child it
// runs, follow the child's stops, or end a timed wait early; and a program's
// own end or stop as a signal would bring it.
#pragma once

namespace tardix::platform {

// The exit status a shell reports for a process a signal ended: 128 + the
// signal's number.
inline constexpr int kSignalStatusBase = 128;
constexpr int SignalStatus(int signal) { return kSignalStatusBase + signal; }

// Sets SIGCHLD back to its default action (a starter may have left it
// ignored, which would make the system reap our children unseen), then
// blocks the ending signals, SIGCHLD and SIGCONT in the calling thread,
// and SIGTTOU, so that the program may write to the terminal and hand its
// foreground on while it is in the background itself.
// Threads created afterwards inherit the mask, so the signals stay pending
// for the waits below instead of ending the process. (A blocked SIGCONT
// still resumes a stopped process.) An ending signal that is ignored at
// this point (as a shell has SIGINT ignored in background jobs) is left
// ignored and plays no part below. Call it once, before creating any
// thread. Returns false when the system refused (the mask is unchanged).
bool HoldEndingSignals();

// A signal taken by AwaitSignal.
struct ArrivedSignal {
  int number = 0;  // 0: the time ran out
  // Sent by the terminal to its foreground process group (Ctrl+C, Ctrl+\)
  // or to its session at a hang-up, not by another process.
  bool from_terminal = false;
  // The process that sent it (siginfo's si_pid); 0 for the kernel.
  int sender = 0;
};

// Waits at most `seconds` for a held ending signal, SIGCHLD or SIGCONT,
// and takes it. Needs HoldEndingSignals first.
ArrivedSignal AwaitSignal(double seconds);

// Takes a held ending signal that is pending, without waiting: its number,
// or 0 when none arrived.
int TakePendingEndingSignal();

// Waits `seconds`, or until an ending signal arrives. Returns the signal's
// number, or 0 when the time ran out. Needs HoldEndingSignals first.
int WaitForSecondsOrEndingSignal(double seconds);

// Ends this process as `signal` would, so that its parent sees a death by
// that signal: with core dumps off (a command's crash is not ours to
// dump), the signal's default action restored and the signal unblocked,
// it is raised. Should the process survive that, it exits with
// SignalStatus(signal).
[[noreturn]] void EndBySignal(int signal);

// Stops this whole process with `stop_signal` (SIGTSTP, SIGTTIN, SIGTTOU
// or SIGSTOP) as its default action would, so that a shell sees a stopped
// job, and returns once it has been continued: true, with the SIGCONT
// pending for AwaitSignal. False when the system discarded the stop (a
// process group without a parent in its session is not stopped by
// SIGTSTP, SIGTTIN or SIGTTOU, as nobody could continue it).
bool StopSelf(int stop_signal);

}  // namespace tardix::platform
