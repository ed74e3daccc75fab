// How tardix-run schedules itself and its command: the same steps as the
// window's start-up, in one place.
#pragma once

#include <string>

namespace tardix {
class TKillThread;
}

namespace tardix::run {

struct RunScheduling {
  // One line for standard error, empty when the full realtime class was
  // granted.
  std::string notice;
  // No realtime level was granted, so the load runs at normal priority: the
  // command then starts at nice 19, below the load, as the window's
  // launches do.
  bool launch_at_lowest_priority = false;
};

// Asks for the realtime class and puts the calling (controlling) thread at
// the time-critical level, above the load threads, so it can always stop
// them. `generator`'s threads take their own level when they first run.
// Call before the generator's first Start. Nothing fails: the run goes on
// with whatever was granted.
RunScheduling ObtainRunScheduling(TKillThread& generator);

}  // namespace tardix::run
