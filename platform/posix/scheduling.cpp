// POSIX implementation of platform/scheduling.h. Only POSIX code lives here.
#include "platform/scheduling.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/reserved_signals.h"

namespace tardix::platform {
namespace {

// CAP_SYS_NICE's bit in the capability sets (linux/capability.h).
constexpr int CAP_SYS_NICE_BIT = 23;

static_assert(kNormalPolicy == SCHED_OTHER);

std::atomic<int> g_time_critical{0};
std::atomic<int> g_above_normal{0};
std::atomic<bool> g_granted_elsewhere{false};
std::atomic<int> g_overruns{0};
// The RLIMIT_RTTIME LimitRealtimeRuntime set; 0: none set by this program.
std::atomic<int64_t> g_runtime_soft_us{0};
std::atomic<int64_t> g_runtime_hard_us{0};

// Normal scheduling for thread `id` (0: the caller). The reset-on-fork flag
// stays: a realtime grant may have set it, and only a privileged process
// may clear it again. It means nothing more at normal scheduling than that
// children do not inherit a negative nice level.
int ReturnToNormal(pid_t id) {
  sched_param param{};
  return sched_setscheduler(id, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
}

// Puts the soft RLIMIT_RTTIME back where it was recorded. Each time the
// kernel sends SIGXCPU it raises the process's soft limit by a second
// (getrlimit then reads 1.1 s for a 100 ms limit; this is how getrlimit(2)'s
// "SIGXCPU will be generated once each second" comes about), above the
// hard limit: a later overrun, by any realtime thread of the process, would
// get no SIGXCPU and be killed at the hard limit.
void RestoreRuntimeLimit() {
  const int64_t soft_us = g_runtime_soft_us.load(std::memory_order_acquire);
  const int64_t hard_us = g_runtime_hard_us.load(std::memory_order_relaxed);
  if (soft_us <= 0) return;
  rlimit limit{};
  limit.rlim_cur = static_cast<rlim_t>(soft_us);
  limit.rlim_max = hard_us < 0 ? RLIM_INFINITY : static_cast<rlim_t>(hard_us);
  setrlimit(RLIMIT_RTTIME, &limit);
}

std::atomic<int64_t> g_handler_delay_us{0};
// "<program>: a realtime thread ran ...\n", written once before the handler
// is installed and only read by it.
char g_overrun_line[160] = "tardix: a realtime thread ran too long without a pause and now runs at normal priority\n";
std::size_t g_overrun_line_length = std::strlen(g_overrun_line);

void OnRealtimeOverrun(int, siginfo_t* info, void*) {
  // The kernel's signal at the soft limit comes with SI_KERNEL; one sent by
  // a process (kill, sigqueue, tgkill) says so in si_code and is no
  // overrun: the thread that happens to take it must keep its level.
  if (info == nullptr || info->si_code != SI_KERNEL) return;
  // The signal is meant for the process (signal(7): any thread that does
  // not block it may take it), but the kernel raises it in the overrunning
  // thread on its way back to user mode and offers it to that thread
  // first; as no thread of this program blocks SIGXCPU, the thread running
  // this handler is the one that overran. Only calls that are one system
  // call taking no lock here (nanosleep, setrlimit, sched_setscheduler,
  // write): the thread may have been interrupted anywhere.
  const int saved_errno = errno;
  const int64_t delay_us = g_handler_delay_us.load(std::memory_order_relaxed);
  if (delay_us > 0) {
    const timespec delay{static_cast<time_t>(delay_us / 1000000), static_cast<long>(delay_us % 1000000) * 1000};
    nanosleep(&delay, nullptr);
  }
  // The limit first: until it is back, any other realtime thread that
  // overruns is killed instead of warned.
  RestoreRuntimeLimit();
  ReturnToNormal(0);
  g_overruns.fetch_add(1, std::memory_order_relaxed);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, g_overrun_line, g_overrun_line_length);
  errno = saved_errno;
}

// Whether the calling thread may take SCHED_FIFO at `priority`; the
// error number of the refusal in `refusal`.
bool CanUseFifoPriority(int priority, int* refusal = nullptr) {
  // Probe on the calling thread, then put it back: the levels are applied
  // by SetCurrentThreadLevel.
  const int old_policy = sched_getscheduler(0);
  sched_param old_param{};
  sched_getparam(0, &old_param);
  sched_param probe{};
  probe.sched_priority = priority;
  if (sched_setscheduler(0, SCHED_FIFO, &probe) != 0) {
    if (refusal != nullptr) *refusal = errno;
    return false;
  }
  sched_setscheduler(0, old_policy, &old_param);
  return true;
}

// Whether CAP_SYS_NICE is in this process's effective set
// (/proc/self/status, CapEff, bit 23).
bool HasSysNiceCapability() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return false;
  char line[256];
  unsigned long long effective = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, status) != nullptr) {
    found = std::sscanf(line, "CapEff: %llx", &effective) == 1;
  }
  std::fclose(status);
  return found && (effective >> CAP_SYS_NICE_BIT & 1) != 0;
}

}  // namespace

RealtimeLevels LevelsWithin(int ceiling) {
  if (ceiling >= kFullRealtime.time_critical) return kFullRealtime;
  if (ceiling < 2) return {};
  const int gap = kFullRealtime.time_critical - kFullRealtime.above_normal;
  return {ceiling, std::max(1, ceiling - gap)};
}

RealtimeGrant EnterRealtimeClass() {
  RealtimeGrant grant;
  int refusal = 0;
  if (CanUseFifoPriority(kFullRealtime.time_critical, &refusal)) {
    grant.levels = kFullRealtime;
    grant.ceiling = kFullRealtime.time_critical;
  } else {
    rlimit limit{};
    getrlimit(RLIMIT_RTPRIO, &limit);
    grant.ceiling = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kFullRealtime.time_critical));
    const RealtimeLevels within = LevelsWithin(grant.ceiling);
    if (within.time_critical > 0 && CanUseFifoPriority(within.time_critical, &refusal)) {
      grant.levels = within;
    } else if (refusal == EPERM && (within.time_critical > 0 || HasSysNiceCapability())) {
      grant.refused_to_control_group = true;
    }
  }
  g_time_critical.store(grant.levels.time_critical, std::memory_order_relaxed);
  g_above_normal.store(grant.levels.above_normal, std::memory_order_relaxed);
  return grant;
}

bool IsRealtimePolicy(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

bool SetCurrentThreadLevel(ThreadLevel level) {
  if (level == ThreadLevel::Normal) return ReturnToNormal(0) == 0;
  if (g_granted_elsewhere.load(std::memory_order_relaxed)) return true;
  const int priority = level == ThreadLevel::TimeCritical ? g_time_critical.load(std::memory_order_relaxed)
                                                         : g_above_normal.load(std::memory_order_relaxed);
  sched_param param{};
  param.sched_priority = priority;
  const int policy = priority > 0 ? (SCHED_FIFO | SCHED_RESET_ON_FORK) : SCHED_OTHER;
  // sched_setscheduler with pid 0 is the calling thread: a plain system call.
  return sched_setscheduler(0, policy, &param) == 0;
}

int NiceOf(int kernel_thread_id) {
  // getpriority may return -1 as a nice level; it is also the error mark.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(kernel_thread_id));
  return errno == 0 ? nice : 0;
}

int CurrentThreadId() { return static_cast<int>(gettid()); }

void UseLevelsGrantedElsewhere(RealtimeLevels levels) {
  g_time_critical.store(levels.time_critical, std::memory_order_relaxed);
  g_above_normal.store(levels.above_normal, std::memory_order_relaxed);
  g_granted_elsewhere.store(true, std::memory_order_relaxed);
}

bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) {
  rlimit limit{};
  limit.rlim_cur = static_cast<rlim_t>(soft_us);
  limit.rlim_max = static_cast<rlim_t>(hard_us);
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  // Hard first: the handler reads the soft value as the sign that both are set.
  g_runtime_hard_us.store(hard_us, std::memory_order_relaxed);
  g_runtime_soft_us.store(soft_us, std::memory_order_release);
  return true;
}

RealtimeRuntime CurrentRealtimeRuntime() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return {};
  const auto microseconds = [](rlim_t value) {
    return value == RLIM_INFINITY ? int64_t{-1} : static_cast<int64_t>(value);
  };
  return {microseconds(limit.rlim_cur), microseconds(limit.rlim_max)};
}

void FallBackToNormalOnRealtimeOverrun(const char* program) {
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true)) {
    std::snprintf(g_overrun_line, sizeof g_overrun_line,
                  "%s: a realtime thread ran too long without a pause and now runs at normal priority\n", program);
    g_overrun_line_length = std::strlen(g_overrun_line);
    // The limits as found; a later LimitRealtimeRuntime replaces them.
    const RealtimeRuntime found = CurrentRealtimeRuntime();
    if (found.soft_us > 0 && g_runtime_soft_us.load(std::memory_order_acquire) == 0) {
      g_runtime_hard_us.store(found.hard_us, std::memory_order_relaxed);
      g_runtime_soft_us.store(found.soft_us, std::memory_order_release);
    }
  }
  struct sigaction action {};
  action.sa_sigaction = &OnRealtimeOverrun;
  sigemptyset(&action.sa_mask);
  // A Stop arriving meanwhile halts the thread only once the limit is back
  // and the thread demoted.
  sigaddset(&action.sa_mask, SuspendSignal());
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGXCPU, &action, nullptr);
}

void DelayOverrunHandlingForTesting(int64_t microseconds) {
  g_handler_delay_us.store(microseconds, std::memory_order_relaxed);
}

bool SetThreadRealtime(int kernel_thread_id, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(kernel_thread_id, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

bool SetThreadNice(int kernel_thread_id, int nice) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(kernel_thread_id), nice) == 0;
}

std::string ProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "tardix";
  return std::string(path, static_cast<std::size_t>(length));
}

int RealtimeOverruns() { return g_overruns.load(std::memory_order_relaxed); }

bool SetThreadNormal(int kernel_thread_id) { return ReturnToNormal(kernel_thread_id) == 0; }

CurrentScheduling SchedulingOf(int kernel_thread_id) {
  CurrentScheduling result;
  const int policy = sched_getscheduler(kernel_thread_id);
  result.policy = policy < 0 ? policy : (policy & ~SCHED_RESET_ON_FORK);
  sched_param param{};
  if (sched_getparam(kernel_thread_id, &param) == 0) result.priority = param.sched_priority;
  return result;
}

std::optional<SchedulerTimes> SchedulerTimesOf(int kernel_thread_id) {
  const std::string path = "/proc/self/task/" + std::to_string(kernel_thread_id) + "/schedstat";
  // A file of /proc: never a FIFO, and a few dozen bytes.
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return std::nullopt;
  unsigned long long running = 0;
  unsigned long long waiting = 0;
  const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
  std::fclose(file);
  if (read != 2) return std::nullopt;
  return SchedulerTimes{running, waiting};
}

}  // namespace tardix::platform
