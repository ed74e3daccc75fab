// What the desktop portal's answers mean for the global shortcuts: the
// Request's Response codes (0 done, 1 cancelled by the user, 2 ended
// otherwise), the D-Bus errors of the calls, the interface's version, and
// the results dictionaries read into plain structs. Each failure comes out
// as the text the user reads after "some global shortcuts could not be
// had: ".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tardix {

// The steps of taking the shortcuts through the portal, in order.
enum class PortalStep {
  Probe,          // reading org.freedesktop.portal.GlobalShortcuts' version
  CreateSession,  // CreateSession and its Response
  BindShortcuts,  // BindShortcuts and its Response
};

// The interface's version property: the problem when it cannot serve
// (version 0, or none); empty when it can.
std::string VersionProblem(uint32_t version);

// A call of `step` answered with the D-Bus error `error_name`: no portal
// on the bus (the name has no owner and none can be started), a portal
// without GlobalShortcuts (it does not know the interface), no answer in
// time, or another error with its name and message.
std::string ErrorProblem(PortalStep step, std::string_view error_name, std::string_view message);

// The Response of `step` with `response`: empty for 0, the problem for a
// cancel (1), a refusal or any other end (2 and codes no version defines).
std::string ResponseProblem(PortalStep step, uint32_t response);

// The portal closed the shortcuts' session (Session.Closed).
std::string SessionClosedProblem();

// One shortcut as BindShortcuts' results, ListShortcuts and
// ShortcutsChanged report it.
struct PortalBoundShortcut {
  std::string id;
  std::string trigger_description;  // how the user triggers it; may be empty
};

// CreateSession's results: the session's object path (empty when the
// portal gave none, which is a problem of its own).
struct PortalSessionResults {
  std::string session_handle;
};
std::string SessionResultsProblem(const PortalSessionResults& results);

}  // namespace tardix
