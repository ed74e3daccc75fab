// The check for a graphical session before the application object exists.
#include "app/graphical_session.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace tardix {
namespace {

// Judges from the arguments and the environment alone whether a window can be opened.
// CurrentSessionEnvironment() gathers the strings, and MissingGraphicalSession() decides from them
// without reading anything else, so the decision can be tried with made-up values. An unset
// variable and an empty one both arrive as an empty string and count as absent.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The platform names of a list such as "wayland;xcb:dpi=96", options cut.
std::vector<std::string> PlatformNames(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const size_t end = list.find(';');
    std::string_view entry = list.substr(0, end);
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty()) names.emplace_back(entry);
    // Without a further ';' this was the last entry; going on would add 1 to npos, which wraps to
    // 0, and loop forever.
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return names;
}

bool IsWayland(std::string_view name) { return name.substr(0, 7) == "wayland"; }

}  // namespace

SessionEnvironment CurrentSessionEnvironment(int argc, const char* const* argv) {
  SessionEnvironment environment;
  // The bound leaves room for a value, so a "-platform" at the very end is ignored. Given twice,
  // the last one wins.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-platform" || argument == "--platform") environment.platform_argument = argv[i + 1];
  }
  environment.qpa_platform = Variable("QT_QPA_PLATFORM");
  environment.display = Variable("DISPLAY");
  environment.wayland_display = Variable("WAYLAND_DISPLAY");
  return environment;
}

std::optional<std::string> MissingGraphicalSession(const SessionEnvironment& environment) {
  const bool has_x11 = !environment.display.empty();
  const bool has_wayland = !environment.wayland_display.empty();
  const std::string& chosen =
      environment.platform_argument.empty() ? environment.qpa_platform : environment.platform_argument;
  const std::vector<std::string> names = PlatformNames(chosen);

  // Also reached by a list with only empty entries, such as ";".
  if (names.empty()) {
    if (has_x11 || has_wayland) return std::nullopt;
    return "tardix needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  bool wants_x11 = false;
  bool wants_wayland = false;
  for (const std::string& name : names) {
    if (name == "xcb") {
      // One usable entry is enough: for "wayland;xcb:dpi=96" with only DISPLAY set, the first
      // entry is noted as wanting and the second ends the search.
      if (has_x11) return std::nullopt;
      wants_x11 = true;
    } else if (IsWayland(name)) {
      if (has_wayland) return std::nullopt;
      wants_wayland = true;
    } else {
      return std::nullopt;  // a platform that needs no display server
    }
  }
  // Getting here means that each listed platform needs a display variable that is empty, so at
  // least one of the two flags is set.
  std::string needed = wants_x11 && wants_wayland ? "DISPLAY or WAYLAND_DISPLAY"
                       : wants_x11                ? "DISPLAY"
                                                  : "WAYLAND_DISPLAY";
  return "tardix needs a graphical session: the Qt platform \"" + chosen + "\" needs " + needed +
         ", which is not set";
}

}  // namespace tardix
