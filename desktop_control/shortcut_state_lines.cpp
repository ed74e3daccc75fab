// The shortcuts' state lines and problem line.
#include "desktop_control/shortcut_state_lines.h"

#include <algorithm>

namespace tardix {

// Builds the text the user reads once key grabs have been tried: a line for each binding, and one
// line joining the problems. A refused shortcut is recognised by the opening words of its problem
// text, so that wording and the one built here must stay alike.
std::vector<std::string> GrabbedStateLines(const std::vector<ShortcutBinding>& bindings,
                                           const std::vector<std::string>& refused) {
  std::vector<std::string> lines;
  for (const ShortcutBinding& binding : bindings) {
    std::string line = std::string(ActionName(binding.action)) + ": ";
    if (!binding.keys) {
      lines.push_back(line + "off");
      continue;
    }
    const std::string named = KeyCombinationText(*binding.keys) + " (" + std::string(ActionName(binding.action)) + ")";
    // rfind from position 0 tests only the start. The " (" after the keys keeps "Ctrl+Alt+F" from
    // matching a problem about "Ctrl+Alt+F1".
    const bool had = std::none_of(refused.begin(), refused.end(),
                                  [&named](const std::string& problem) { return problem.rfind(named, 0) == 0; });
    lines.push_back(line + KeyCombinationText(*binding.keys) + (had ? "" : " (not available)"));
  }
  return lines;
}

std::string ShortcutProblemsLine(const std::vector<std::string>& problems) {
  if (problems.empty()) return {};
  std::string line = "tardix: some global shortcuts could not be had: ";
  // The problems "a" and "b" end the line as "a; b".
  for (std::size_t i = 0; i < problems.size(); ++i) line += (i == 0 ? "" : "; ") + problems[i];
  return line;
}

}  // namespace tardix
