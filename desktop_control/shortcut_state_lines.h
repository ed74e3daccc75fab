// What the user reads about the global shortcuts: one line per shortcut for
// the tray menu, and the line for standard error naming those that could
// not be had.
#pragma once

#include <string>
#include <vector>

#include "desktop_control/shortcut_bindings.h"

namespace tardix {

// The lines for key grabs: "Start/Stop: Ctrl+Alt+Insert", with " (not
// available)" after keys that `refused` names (problems as the grabs give
// them, which begin with the keys and the action in brackets), and "off"
// for a shortcut without keys.
std::vector<std::string> GrabbedStateLines(const std::vector<ShortcutBinding>& bindings,
                                           const std::vector<std::string>& refused);

// "tardix: some global shortcuts could not be had: " and the problems,
// joined by "; "; empty when there are none.
std::string ShortcutProblemsLine(const std::vector<std::string>& problems);

}  // namespace tardix
