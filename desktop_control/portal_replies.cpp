// Reading the desktop portal's answers.
#include "desktop_control/portal_replies.h"

namespace tardix {
namespace {

// Turns what the portal sent back into text for the user, with no state kept between calls. The
// checks of a version, a response code and a session's results return an empty string when nothing
// is wrong, so a caller tests for emptiness; the functions for a bus error and a closed session
// have text for whatever they are given. The step passed in picks the wording, and through this
// helper the name of the call that failed.
std::string_view MethodOf(PortalStep step) {
  switch (step) {
    case PortalStep::Probe:
      return "the GlobalShortcuts version";
    case PortalStep::CreateSession:
      return "CreateSession";
    case PortalStep::BindShortcuts:
      return "BindShortcuts";
  }
  return {};
}

// substr cuts its count to the text's length, so a text shorter than the prefix compares unequal
// instead of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string VersionProblem(uint32_t version) {
  if (version >= 1) return {};
  return "the desktop offers no GlobalShortcuts portal (its version is 0)";
}

// The tests run from the particular to the general, and the last text takes whatever name is left.
// InvalidArgs means a missing interface while probing; from the other two steps it reaches that
// last text, with its name and message.
std::string ErrorProblem(PortalStep step, std::string_view error_name, std::string_view message) {
  // The bus's own errors (dbus-protocol.h): no owner for the name and no
  // service file to start one, or a start that failed (Spawn.*).
  if (error_name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      error_name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      StartsWith(error_name, "org.freedesktop.DBus.Error.Spawn.")) {
    return "no desktop portal runs on the session bus (" + std::string(error_name) + ")";
  }
  // A portal without the interface: GDBus answers a property of an unknown
  // interface with InvalidArgs or UnknownInterface, a method with
  // UnknownMethod.
  if (error_name == "org.freedesktop.DBus.Error.UnknownInterface" ||
      error_name == "org.freedesktop.DBus.Error.UnknownMethod" ||
      (step == PortalStep::Probe && error_name == "org.freedesktop.DBus.Error.InvalidArgs")) {
    return "the desktop offers no GlobalShortcuts portal";
  }
  if (error_name == "org.freedesktop.DBus.Error.NoReply" || error_name == "org.freedesktop.DBus.Error.Timeout" ||
      error_name == "org.freedesktop.DBus.Error.TimedOut") {
    return "the desktop portal did not answer " + std::string(MethodOf(step)) + " in time";
  }
  // A CreateSession that fails with org.freedesktop.DBus.Error.AccessDenied and the message "no"
  // reads "the desktop portal answered CreateSession with org.freedesktop.DBus.Error.AccessDenied:
  // no". Without a message the text ends at the error's name, with no colon left hanging.
  std::string problem = "the desktop portal answered " + std::string(MethodOf(step)) + " with " + std::string(error_name);
  if (!message.empty()) problem += ": " + std::string(message);
  return problem;
}

std::string ResponseProblem(PortalStep step, uint32_t response) {
  if (response == 0) return {};
  // "Them" in the binding texts refers to the shortcuts the user's line has already named. The
  // other steps get wording about the session.
  const bool binding = step == PortalStep::BindShortcuts;
  if (response == 1) {
    return binding ? "the desktop's dialog for them was cancelled" : "the desktop cancelled the shortcuts' session";
  }
  // Any code from 2 up lands here and is shown as a number: BindShortcuts with 2 gives "the
  // desktop refused them (BindShortcuts ended with response 2)".
  return std::string(binding ? "the desktop refused them" : "the desktop refused a shortcuts session") + " (" +
         std::string(MethodOf(step)) + " ended with response " + std::to_string(response) + ")";
}

std::string SessionClosedProblem() { return "the desktop closed the shortcuts' session"; }

std::string SessionResultsProblem(const PortalSessionResults& results) {
  if (!results.session_handle.empty()) return {};
  return "the desktop portal gave no session for them";
}

}  // namespace tardix
