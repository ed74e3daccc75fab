// The notice about other running loads, looked for beside the command's
// run: the look reads every thread of every process (seconds on a machine
// with tens of thousands of threads), so it never stands between tardix-run
// and its command's start.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tardix::run {

// How long the end of a run waits for a look still going on: a short
// command ends before a look that found load threads has looked twice.
inline constexpr std::chrono::milliseconds kOtherLoadsNoticeWait{1000};

// A look for other running loads on a thread of its own, which prints the
// notice on standard error once it is known (NoticeOfOtherRunningLoads).
// The thread is made early, at the scheduling the program was started
// with, and waits: the look begins once the command has started (Begin),
// so that it neither delays that start nor runs above anything. The
// thread is detached: the process's end ends it wherever it is.
class OtherLoadsLook {
 public:
  // No look: AwaitEnd returns at once.
  OtherLoadsLook() = default;

  // Makes the thread. Call before this thread takes a realtime level: a
  // new thread inherits its creator's scheduling, and the look must not
  // run above the programs it looks at (started at a realtime level, it
  // goes to normal scheduling). Where no thread can be made there is no
  // look and no notice; nothing else changes.
  // `option` is the one that set this run's load (-f, --slower, --speed),
  // which the notice names.
  static OtherLoadsLook Make(const std::string& option);

  // Lets the look begin: once the command has started, or with --for. Any
  // thread.
  void Begin() const;

  // Waits until a look that has begun has ended (its notice printed, if
  // any), at most `limit`; returns at once when it never began. For the
  // end of a run, after the load has stopped.
  void AwaitEnd(std::chrono::milliseconds limit) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tardix::run
