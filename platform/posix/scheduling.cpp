// POSIX implementation of platform/scheduling.h. Only POSIX code lives here.
#include "platform/scheduling.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>

namespace tardix::platform {
namespace {

std::atomic<int> g_time_critical{0};
std::atomic<int> g_above_normal{0};

bool CanUseFifoPriority(int priority) {
  // Probe on the calling thread, then put it back: the levels are applied
  // by SetCurrentThreadLevel.
  const int old_policy = sched_getscheduler(0);
  sched_param old_param{};
  sched_getparam(0, &old_param);
  sched_param probe{};
  probe.sched_priority = priority;
  if (sched_setscheduler(0, SCHED_FIFO, &probe) != 0) return false;
  sched_setscheduler(0, old_policy, &old_param);
  return true;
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
  if (CanUseFifoPriority(kFullRealtime.time_critical)) {
    grant.levels = kFullRealtime;
    grant.full = true;
  } else {
    rlimit limit{};
    getrlimit(RLIMIT_RTPRIO, &limit);
    const int ceiling = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kFullRealtime.time_critical));
    const RealtimeLevels within = LevelsWithin(ceiling);
    if (within.time_critical > 0 && CanUseFifoPriority(within.time_critical)) {
      grant.levels = within;
      grant.notice =
          "tardix: realtime scheduling granted only up to priority " + std::to_string(ceiling) +
          "; the load runs at realtime priority " + std::to_string(grant.levels.above_normal) +
          " (grant the full class with: sudo setcap cap_sys_nice+ep <path to tardix>)";
    } else {
      grant.notice =
          "tardix: realtime scheduling refused, so the load runs at normal priority and slows other "
          "programs less; grant it with: sudo setcap cap_sys_nice+ep <path to tardix>, or an rtprio "
          "limit of 31 in /etc/security/limits.conf";
    }
  }
  g_time_critical.store(grant.levels.time_critical, std::memory_order_relaxed);
  g_above_normal.store(grant.levels.above_normal, std::memory_order_relaxed);
  return grant;
}

bool SetCurrentThreadLevel(ThreadLevel level) {
  int priority = 0;
  switch (level) {
    case ThreadLevel::Normal: priority = 0; break;
    case ThreadLevel::AboveNormal: priority = g_above_normal.load(std::memory_order_relaxed); break;
    case ThreadLevel::TimeCritical: priority = g_time_critical.load(std::memory_order_relaxed); break;
  }
  sched_param param{};
  param.sched_priority = priority;
  const int policy = priority > 0 ? (SCHED_FIFO | SCHED_RESET_ON_FORK) : SCHED_OTHER;
  // sched_setscheduler with pid 0 is the calling thread: a plain system call.
  return sched_setscheduler(0, policy, &param) == 0;
}

CurrentScheduling SchedulingOf(int kernel_thread_id) {
  CurrentScheduling result;
  const int policy = sched_getscheduler(kernel_thread_id);
  result.policy = policy < 0 ? policy : (policy & ~SCHED_RESET_ON_FORK);
  sched_param param{};
  if (sched_getparam(kernel_thread_id, &param) == 0) result.priority = param.sched_priority;
  return result;
}

}  // namespace tardix::platform
