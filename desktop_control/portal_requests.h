// What the program asks of the desktop portal's GlobalShortcuts interface
// (org.freedesktop.portal.GlobalShortcuts, version 1 and later): each
// shortcut's id and description, its preferred trigger in the portal's
// format, and the object paths the portal will give a request and a
// session, which a client predicts so as to listen before it asks
// (org.freedesktop.portal.Request).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_control/key_combination.h"
#include "desktop_control/shortcut_bindings.h"

namespace tardix {

// The shortcut's id towards the portal ("start-stop", "factor-up",
// "factor-down"), and the action an id names (none for another id).
std::string_view PortalShortcutId(ShortcutAction action);
std::optional<ShortcutAction> ActionOfPortalShortcutId(std::string_view id);

// A trigger as the portal reads one: the modifiers CTRL, ALT, SHIFT and
// LOGO (xkbcommon's modifier names), then the key's keysym name as
// xkbcommon spells it, joined by '+', e.g. "CTRL+ALT+Page_Up",
// "CTRL+SHIFT+f", "LOGO+space".
std::string PortalTrigger(const KeyCombination& combination);

// One shortcut for BindShortcuts.
struct PortalShortcutRequest {
  ShortcutAction action;
  std::string id;
  std::string description;        // the action's name, for the desktop's dialog
  std::string preferred_trigger;  // from the binding's keys
};

// The shortcuts to bind: one per binding that has keys, in the bindings'
// order; a shortcut that is off is not asked for.
std::vector<PortalShortcutRequest> PortalShortcutRequests(const std::vector<ShortcutBinding>& bindings);

// The request object's path for a call made with `handle_token` by the
// connection `unique_name` (":1.42"):
// /org/freedesktop/portal/desktop/request/1_42/TOKEN.
std::string PortalRequestPath(std::string_view unique_name, std::string_view handle_token);

}  // namespace tardix
