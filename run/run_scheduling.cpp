// tardix-run's scheduling at start-up.
#include "run/run_scheduling.h"

#include "platform/scheduling.h"
#include "throttle/kill_thread.h"

namespace tardix::run {

RunScheduling ObtainRunScheduling([[maybe_unused]] TKillThread& generator) {
  const platform::RealtimeGrant grant = platform::EnterRealtimeClass();
  platform::SetCurrentThreadLevel(platform::ThreadLevel::TimeCritical);
  RunScheduling scheduling;
  scheduling.notice = grant.notice;
  // An above_normal level of 0 is read as no realtime level granted, so the command has to start
  // below the load; any other value leaves the flag false.
  scheduling.launch_at_lowest_priority = grant.levels.above_normal == 0;
  return scheduling;
}

}  // namespace tardix::run
