// The shortcuts' state lines (one a shortcut, as the tray menu shows them)
// while they are taken through the desktop portal: being set up while the
// portal is asked, then the trigger the desktop reports for each, or not
// available when the portal could not bind them. Plain data; one thread at
// a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "desktop_control/portal_replies.h"
#include "desktop_control/shortcut_bindings.h"

namespace tardix {

class PortalShortcutLines {
 public:
  // The bindings read from the settings file; lines say "being set up".
  explicit PortalShortcutLines(std::vector<ShortcutBinding> bindings);

  // BindShortcuts' results: the shortcuts the desktop bound, which replace
  // any known before. One asked for and missing is not available.
  void Bound(const std::vector<PortalBoundShortcut>& shortcuts);
  // ShortcutsChanged: the shortcuts listed take their new trigger; the
  // others keep theirs. Before Bound it changes nothing.
  void Changed(const std::vector<PortalBoundShortcut>& shortcuts);
  // The portal could not bind them (or closed the session).
  void Failed();

  // E.g. "factor up: Ctrl+Alt+Page_Up (being set up with the desktop)",
  // "factor up: Alt+Shift+F4" (the desktop's description, or the keys
  // asked for when it gives none), "Start/Stop: off", "factor down: not
  // available".
  std::vector<std::string> Lines() const;

 private:
  enum class Stage { Asking, Bound, Failed };

  std::vector<ShortcutBinding> bindings_;
  Stage stage_ = Stage::Asking;
  std::map<std::string, std::string> triggers_;  // by portal id
};

}  // namespace tardix
