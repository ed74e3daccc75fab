// Whether this process may use realtime scheduling (root, CAP_SYS_NICE or
// an rtprio limit): a probe on the calling thread, put back at once.
#pragma once

#include <sched.h>

namespace tardix::testing_support {

inline bool Privileged() {
  sched_param probe{};
  probe.sched_priority = 1;
  if (sched_setscheduler(0, SCHED_FIFO, &probe) != 0) return false;
  sched_param normal{};
  sched_setscheduler(0, SCHED_OTHER, &normal);
  return true;
}

}  // namespace tardix::testing_support
