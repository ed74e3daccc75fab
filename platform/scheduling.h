// Scheduling classes and thread levels. The program asks for a realtime
// class for the process and gives its threads fixed levels inside it: the
// GUI thread above the load threads, so the window always answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tardix::platform {

enum class ThreadLevel {
  Normal,        // the system's default scheduling
  AboveNormal,   // the load threads
  TimeCritical,  // the GUI thread
};

// The realtime priorities (SCHED_FIFO, sched(7)) the levels map to when the
// full realtime class is granted. Their order matters, not their values:
// 31 and 25 are the levels the program's first design gave the GUI thread
// (time-critical) and the load (above normal) in the realtime class, kept
// because they fit SCHED_FIFO's 1 .. 99 as they are.
struct RealtimeLevels {
  int time_critical = 0;  // 0: the level runs with normal scheduling
  int above_normal = 0;
  bool operator==(const RealtimeLevels&) const = default;
};
inline constexpr RealtimeLevels kFullRealtime{31, 25};

// The levels inside a realtime priority ceiling: the full levels when the
// ceiling reaches them, else the GUI at the ceiling and the load the same
// gap below (at least 1); none below a ceiling of 2, where two ordered
// levels do not fit.
RealtimeLevels LevelsWithin(int ceiling);

// What EnterRealtimeClass obtained. What the user is told about it, and
// how to grant more, the caller words (throttle/load_scheduling.h).
struct RealtimeGrant {
  RealtimeLevels levels;  // kFullRealtime when fully granted; all 0 when refused
  int ceiling = 0;        // the highest SCHED_FIFO priority allowed (at most kFullRealtime's)
  // The process may use realtime priority (CAP_SYS_NICE, an rtprio limit)
  // and the kernel refused it all the same (EPERM): its control group has
  // no realtime runtime (cpu.rt_runtime_us of 0, sched-rt-group), which no
  // capability or limit changes.
  bool refused_to_control_group = false;
};

// The scheduling policies as CurrentScheduling reports them: normal
// scheduling (SCHED_OTHER), and whether a policy is a realtime one
// (SCHED_FIFO, SCHED_RR).
inline constexpr int kNormalPolicy = 0;
bool IsRealtimePolicy(int policy);

// Asks for the realtime class. Linux has no per-process class: this finds
// the highest SCHED_FIFO priority the process may use (CAP_SYS_NICE, or an
// RLIMIT_RTPRIO limit, getrlimit(2)) and fixes the levels inside it, GUI
// above load. A limit that leaves no room for two ordered levels gives none:
// then every level is normal scheduling. Start-up goes on with whatever was
// granted; nothing fails.
// Later SetCurrentThreadLevel calls use the levels fixed here.
RealtimeGrant EnterRealtimeClass();

// Gives the calling thread `level` in the class fixed by EnterRealtimeClass
// (normal scheduling before it). Realtime levels carry SCHED_RESET_ON_FORK,
// so threads and processes created later by this thread do not inherit
// realtime. Makes one system call and takes no lock: safe as the first act
// of a thread that may be suspended at any point. Returns false when the
// system refused; the thread then keeps its scheduling.
bool SetCurrentThreadLevel(ThreadLevel level);

// The calling thread's scheduling policy and priority (for tests and the
// bench), as sched_getscheduler(2) / sched_getparam(2) report them, with the
// reset-on-fork flag removed from the policy.
struct CurrentScheduling {
  int policy = 0;
  int priority = 0;
};
CurrentScheduling SchedulingOf(int kernel_thread_id);

// The nice level of thread `kernel_thread_id` (of any process).
int NiceOf(int kernel_thread_id);

// The kernel's id of the calling thread (gettid(2)).
int CurrentThreadId();

// Records levels that another party (the RealtimeKit service, asked by the
// control thread) gives to the threads. From then on SetCurrentThreadLevel
// leaves AboveNormal and TimeCritical to that party: it changes nothing
// and reports success. Normal still returns the caller to normal
// scheduling.
void UseLevelsGrantedElsewhere(RealtimeLevels levels);

// Sets RLIMIT_RTTIME, the processor time in microseconds a realtime thread
// may use without blocking: past `soft_us` it gets SIGXCPU, past `hard_us`
// the process is killed. An unprivileged process can never raise the hard
// limit again, and processes it starts inherit both. False when refused.
// The overrun handler below puts these values back after each overrun.
bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us);

// The process's RLIMIT_RTTIME in microseconds; -1 stands for no limit.
struct RealtimeRuntime {
  int64_t soft_us = -1;
  int64_t hard_us = -1;
};
RealtimeRuntime CurrentRealtimeRuntime();

// Installs the SIGXCPU handler and records the RLIMIT_RTTIME as it is now
// (LimitRealtimeRuntime records later values). A realtime thread past the
// soft limit then returns to normal scheduling instead of ending the
// process, and one line on standard error, starting "`program`: ", says so.
// The kernel raises the soft limit by a second with each such signal,
// above the hard limit; the handler first sets it back to the recorded
// value, so that a second overrun, by any realtime thread, is again a
// SIGXCPU and never the kill at the hard limit, and only then demotes the
// thread. The suspend signal (platform/reserved_signals.h) waits while the
// handler runs, so a Stop cannot halt a thread between the two steps. A
// SIGXCPU sent by a process (kill(1), sigqueue) changes nothing. Safe to
// call more than once.
void FallBackToNormalOnRealtimeOverrun(const char* program = "tardix");

// How many times the handler above has demoted a thread. Nothing in the
// program needs the count; realtime_overrun_test reads it to tell a thread
// the handler demoted from one that was never past its limit.
int RealtimeOverruns();

// For tests: the handler waits this long before it puts the limit back, to
// widen the window in which other signals and overruns may arrive.
void DelayOverrunHandlingForTesting(int64_t microseconds);

// Thread `kernel_thread_id` of this process at SCHED_FIFO `priority`, with
// reset-on-fork. Needs CAP_SYS_NICE or an RLIMIT_RTPRIO of `priority` or
// more. False when refused.
bool SetThreadRealtime(int kernel_thread_id, int priority);

// Sets the nice level of thread `kernel_thread_id` of this process. A
// higher level (less priority) needs no privilege. False when refused.
bool SetThreadNice(int kernel_thread_id, int nice);

// The path of the running program (/proc/self/exe), for advice in notices;
// "tardix" when it cannot be read.
std::string ProgramPath();

// Returns thread `kernel_thread_id` of this process to normal scheduling,
// keeping the reset-on-fork flag a realtime grant set (an unprivileged
// process may not clear it). False when refused.
bool SetThreadNormal(int kernel_thread_id);

// What the scheduler has counted for a thread of this process so far: its
// time on a processor and its time runnable but waiting for one, in
// nanoseconds (/proc/self/task/ID/schedstat). A thread that always wants a
// processor spends all its time in one or the other unless it is stopped
// (SIGSTOP, a debugger), so the wall time beyond both is the time it was
// stopped. The kernel adds a wait when the thread gets a processor and
// processor time at ticks and switches: read by a running thread about
// itself, the waiting time is up to date, the processor time up to a tick
// behind (CurrentThreadCpuNanoseconds is exact). Nothing where the kernel
// keeps no such figures.
struct SchedulerTimes {
  uint64_t running_ns = 0;
  uint64_t waiting_ns = 0;
};
std::optional<SchedulerTimes> SchedulerTimesOf(int kernel_thread_id);

}  // namespace tardix::platform
