// Looking for other running loads on a thread of its own: see
// other_loads_report.h.
#include "run/other_loads_report.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/scheduling.h"
#include "throttle/other_loads.h"

namespace tardix::run {

struct OtherLoadsLook::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool begun = false;
  bool ended = false;
};

OtherLoadsLook OtherLoadsLook::Make(const std::string& option) {
  OtherLoadsLook look;
  auto state = std::make_shared<State>();
  try {
    std::thread([state, option] {
      // Started at a realtime level (tardix-run run under chrt, say), the
      // look would run above the command. It may be refused; the look goes
      // on at what it has.
      const int self = platform::CurrentThreadId();
      if (platform::IsRealtimePolicy(platform::SchedulingOf(self).policy)) platform::SetThreadNormal(self);
      {
        // Not at a lower nice level instead: one that is raised cannot be
        // lowered again without privilege, and at the end of a short
        // command the look must finish within the wait on a busy machine.
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&state] { return state->begun; });
      }
      const std::string notice = NoticeOfOtherRunningLoads(option);
      if (!notice.empty()) {
        std::fprintf(stderr, "%s\n", notice.c_str());
        std::fflush(stderr);
      }
      const std::lock_guard<std::mutex> lock(state->mutex);
      state->ended = true;
      state->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return look;
  }
  look.state_ = std::move(state);
  return look;
}

void OtherLoadsLook::Begin() const {
  if (!state_) return;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->begun = true;
  state_->changed.notify_all();
}

void OtherLoadsLook::AwaitEnd(std::chrono::milliseconds limit) const {
  if (!state_) return;
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (!state_->begun) return;
  state_->changed.wait_for(lock, limit, [this] { return state_->ended; });
}

}  // namespace tardix::run
