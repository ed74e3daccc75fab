// One Tardix window per user session. The first Tardix of a session holds
// the session's name for the program; a later one asks that one to raise
// its window and ends, so that two loads never add up unseen and two
// windows never overwrite each other's launch list. Where the session
// offers no such name, each start goes on with a window of its own, as it
// always did, and says so.
#pragma once

#include <string>

namespace tardix {

// The session's registry of running programs, as the start-up decision
// sees it. The program's implementation is the session bus; tests give fakes.
class SessionRegistry {
 public:
  enum class Claim {
    kClaimed,       // this process now holds the name
    kHeldElsewhere, // another process holds it
    kUnavailable,   // no session to ask (see UnavailableReason)
  };
  enum class Raise {
    kRaised,     // the holder answered that it raised its window
    kGone,       // the holder ended meanwhile: the name is free again
    kNoAnswer,   // the holder is there but did not answer in time
  };

  virtual ~SessionRegistry() = default;
  virtual Claim ClaimName() = 0;
  virtual Raise AskHolderToRaise() = 0;
  // Why ClaimName gave kUnavailable, in a few words ("no session bus").
  virtual std::string UnavailableReason() const = 0;
};

struct StartDecision {
  bool open_window = true;  // go on and show a window; else end with exit_code
  int exit_code = 0;
  std::string line;         // one line for standard error, or empty
};

// Claims the name; when another Tardix holds it, asks that one to raise
// its window. A holder that ends between the two steps leaves the name
// free, and the claim is tried again (a few times: each round needs
// another Tardix to have started and ended meanwhile).
StartDecision DecideStart(SessionRegistry& registry);

}  // namespace tardix
