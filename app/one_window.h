// One Tardix window per user session. The first Tardix of a session holds
// the session's name for the program; a later one asks that one to raise
// its window and ends, so that two loads never add up unseen and two
// windows never overwrite each other's launch list. Where the session
// offers no such name, or another program holds it, each start goes on
// with a window of its own, as it always did, and says so. A start never
// reports a window raised that did not answer.
#pragma once

#include <string>
#include <sys/types.h>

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
  // Who holds the name, as far as this program can tell.
  struct Holder {
    enum class Kind {
      kThisProgram,   // a process running this program's own file
      kOtherProgram,  // a process running some other program
      kGone,          // the name has no holder any more
      kUnanswered,    // the session did not say in time (see UnavailableReason)
    };
    Kind kind = Kind::kGone;
    pid_t pid = 0;
    std::string program;  // for kOtherProgram: its program file, or why it cannot be read
  };
  enum class Raise {
    kRaised,     // the holder answered that it raised its window
    kGone,       // the holder ended meanwhile: the name is free again
    kNoAnswer,   // the holder is there but did not answer in time
    kRefused,    // the holder answered with an error (see RefusalReason)
  };

  virtual ~SessionRegistry() = default;
  virtual Claim ClaimName() = 0;
  virtual Holder IdentifyHolder() = 0;
  // Asks the holder that IdentifyHolder found last.
  virtual Raise AskHolderToRaise() = 0;
  // Why ClaimName gave kUnavailable, or IdentifyHolder kUnanswered, in a
  // few words ("no session bus").
  virtual std::string UnavailableReason() const = 0;
  // The error the holder answered with, for kRefused.
  virtual std::string RefusalReason() const = 0;
  // How long the holder was given to answer, in whole seconds, for the line.
  virtual int AnswerSeconds() const = 0;
};

// The exit status of a start that found a running Tardix which did not
// raise its window (stopped, busy, or refusing): no window was shown, and
// none was opened beside it.
inline constexpr int kRunningTardixDidNotAnswer = 2;

struct StartDecision {
  bool open_window = true;  // go on and show a window; else end with exit_code
  int exit_code = 0;
  std::string line;         // one line for standard error, or empty
};

// Claims the name; when another process holds it, finds out whether that
// is a Tardix. Another program holding it does not keep this start from
// its window; a Tardix is asked to raise its window. A holder that ends
// between the steps leaves the name free, and the claim is tried again (a
// few times: each round needs another Tardix to have started and ended
// meanwhile).
StartDecision DecideStart(SessionRegistry& registry);

// The line of a start that went on without the session's answer (the bus
// did not answer in time); the window opens.
StartDecision UnansweredSessionStart(const std::string& reason);

}  // namespace tardix
