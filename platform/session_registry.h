// The session's registry of running programs, as a program that runs once
// per session sees it: a well-known name the first start holds, its
// holder's identity, and a request to the holder to bring its window
// forward. The program's implementation is the session bus
// (platform/session_bus_registry.h); tests give fakes.
#pragma once

#include <string>

namespace tardix::platform {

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
    int pid = 0;          // the holder's process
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

}  // namespace tardix::platform
