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
namespace {

constexpr int kLookNice = 19;

}  // namespace

struct OtherLoadsLook::State {
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;
};

OtherLoadsLook OtherLoadsLook::Start() {
  OtherLoadsLook look;
  auto state = std::make_shared<State>();
  try {
    std::thread([state] {
      // At the lowest priority of normal scheduling: the look yields to
      // this program's start and to the command's (at nice 0 a reader of
      // thousands of /proc files takes half a processor from them). Started
      // at a realtime level (tardix-run run under chrt, say), it would
      // compete with the command itself. Either change may be refused; the
      // look goes on at what it has.
      const int self = platform::CurrentThreadId();
      if (platform::IsRealtimePolicy(platform::SchedulingOf(self).policy)) platform::SetThreadNormal(self);
      platform::SetThreadNice(self, kLookNice);
      const std::string notice = NoticeOfOtherRunningLoads();
      if (!notice.empty()) {
        std::fprintf(stderr, "%s\n", notice.c_str());
        std::fflush(stderr);
      }
      const std::lock_guard<std::mutex> lock(state->mutex);
      state->ended = true;
      state->ended_changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return look;
  }
  look.state_ = std::move(state);
  return look;
}

void OtherLoadsLook::AwaitEnd(std::chrono::milliseconds limit) const {
  if (!state_) return;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->ended_changed.wait_for(lock, limit, [this] { return state_->ended; });
}

}  // namespace tardix::run
