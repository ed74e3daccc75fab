// The one-window decision made beside the window's thread: a thread of its
// own talks to the session bus, and the window's thread waits for it no
// longer than a deadline. A bus that never answers costs the start that
// deadline at most; the thread left waiting on it ends by itself at its own
// deadline, or with the process. Once the name is held, the same thread
// serves the calls of later starts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/one_window.h"
#include "platform/session_bus_registry.h"

namespace tardix {

class OneWindowStart {
 public:
  using Clock = std::chrono::steady_clock;
  struct Outcome {
    StartDecision decision;
    // The session bus did not answer in time: nothing else in this process
    // should wait on it.
    bool bus_silent = false;
  };

  // Starts deciding at once. `bus_deadline`: by when the bus must have let
  // this start know whether to open a window; `answer_within`: how long a
  // running Tardix then has to answer (no window is due in that case).
  OneWindowStart(std::string bus_address, Clock::time_point bus_deadline, std::chrono::milliseconds answer_within);
  // Stops serving. Never waits for the thread.
  ~OneWindowStart();
  OneWindowStart(const OneWindowStart&) = delete;
  OneWindowStart& operator=(const OneWindowStart&) = delete;

  // The decision, when the thread has made it by `until`. Window's thread.
  std::optional<Outcome> DecidedBy(Clock::time_point until);
  // The decision, waiting at most until the deadlines; past them, the
  // window opens with a line saying the session did not answer, and the
  // thread's later answer is dropped (a name it took is given back).
  Outcome Decide();
  // Serves later starts' calls through `forward` where this start holds
  // the name; otherwise does nothing. After Decide.
  void Serve(platform::SessionBusRegistry::RequestForwarder forward);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Outcome> outcome;
    std::optional<Clock::time_point> asking_tardix_until;
    bool abandoned = false;
    bool serve = false;
    platform::SessionBusRegistry::RequestForwarder forward;
    std::shared_ptr<platform::ServeSignals> serve_signals = std::make_shared<platform::ServeSignals>();
  };
  std::shared_ptr<Shared> shared_;
  Clock::time_point bus_deadline_;
  Clock::time_point started_;
};

}  // namespace tardix
