// One Tardix window per user session. The first Tardix of a session holds
// the session's name for the program; a later one asks that one to raise
// its window and ends, so that two loads never add up unseen and two
// windows never overwrite each other's launch list. Where the session
// offers no such name, or another program holds it, each start goes on
// with a window of its own, as it always did, and says so. A start never
// reports a window raised that did not answer.
#pragma once

#include <string>

#include "platform/session_registry.h"

namespace tardix {

// The name the first Tardix of a session holds on the session bus, and the
// object where it serves org.freedesktop.Application.
inline constexpr char kSessionBusName[] = "org.tardix.tardix";
inline constexpr char kSessionObjectPath[] = "/org/tardix/tardix";

// The registry the decision asks: the session bus in the program
// (platform::MakeSessionBusRegistry), fakes in tests.
using platform::SessionRegistry;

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
