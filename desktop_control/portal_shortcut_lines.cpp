// The shortcuts' state lines while the desktop portal binds them.
#include "desktop_control/portal_shortcut_lines.h"

#include <utility>

#include "desktop_control/portal_requests.h"

namespace tardix {

// Keeps the bindings as configured and lays over them what the portal has reported, as a stage and
// a map from portal id to trigger text. The stage starts at Asking; results move it to Bound and a
// failure to Failed, while later changes count only in Bound. Lines works its text out afresh from
// these on each call, so it follows the latest report.
PortalShortcutLines::PortalShortcutLines(std::vector<ShortcutBinding> bindings) : bindings_(std::move(bindings)) {}

void PortalShortcutLines::Bound(const std::vector<PortalBoundShortcut>& shortcuts) {
  stage_ = Stage::Bound;
  // Clearing first drops shortcuts missing from the new results, which Lines then shows as not
  // available.
  triggers_.clear();
  for (const PortalBoundShortcut& shortcut : shortcuts) triggers_[shortcut.id] = shortcut.trigger_description;
}

void PortalShortcutLines::Changed(const std::vector<PortalBoundShortcut>& shortcuts) {
  if (stage_ != Stage::Bound) return;
  // Merges into the map without clearing it. An id that matches none of the bindings may be stored
  // too, but Lines does not look it up.
  for (const PortalBoundShortcut& shortcut : shortcuts) triggers_[shortcut.id] = shortcut.trigger_description;
}

// The triggers may stay in the map: Lines does not read them in this stage, and a later Bound
// clears them.
void PortalShortcutLines::Failed() { stage_ = Stage::Failed; }

std::vector<std::string> PortalShortcutLines::Lines() const {
  std::vector<std::string> lines;
  for (const ShortcutBinding& binding : bindings_) {
    std::string line = std::string(ActionName(binding.action)) + ": ";
    // Tested before the stage, so a shortcut without keys reads "off" throughout and the branches
    // below may dereference the keys.
    if (!binding.keys) {
      line += "off";
    } else if (stage_ == Stage::Asking) {
      line += KeyCombinationText(*binding.keys) + " (being set up with the desktop)";
    } else if (stage_ == Stage::Failed) {
      line += "not available";
    } else {
      const auto trigger = triggers_.find(std::string(PortalShortcutId(binding.action)));
      if (trigger == triggers_.end()) {
        line += "not available";
      } else {
        line += trigger->second.empty() ? KeyCombinationText(*binding.keys) : trigger->second;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tardix
