// Which key combination each global shortcut has: the defaults, and the
// user's own from the settings file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_control/key_combination.h"
#include "desktop_control/shortcut_controller.h"

namespace tardix {

struct ShortcutBinding {
  ShortcutAction action;
  std::optional<KeyCombination> keys;  // none: the shortcut is off
};

// Ctrl+Alt with Insert (Start/Stop), Page_Up (factor up) and Page_Down
// (factor down): clear of what the common desktops (GNOME, KDE Plasma,
// Xfce) bind to Ctrl+Alt by default, the arrows (workspaces), Delete,
// Backspace, Escape, T, L, D, Tab, Home and End, the F keys (virtual
// terminals) and the keypad's + and - (the X server's video modes). Games
// take few Ctrl+Alt combinations. A combination another program holds is
// reported at start-up, and the settings file changes it.
std::array<ShortcutBinding, 3> DefaultShortcutBindings();

// The settings file's key for each action ("StartStop", "FactorUp",
// "FactorDown") and the name the user reads ("Start/Stop", "factor up",
// "factor down").
std::string_view SettingsKey(ShortcutAction action);
std::string_view ActionName(ShortcutAction action);

// The binding for `action` from the settings file's value: the default
// when the file names none (nullopt), off when the value is empty, the
// value's combination otherwise. An unreadable value leaves the shortcut
// off and gives an explanation in `problem`, which shows the value as
// ShownValue does.
ShortcutBinding BindingFromSetting(ShortcutAction action, const std::optional<std::string>& value,
                                   std::string& problem);

// What the settings file keeps for `binding`: its combination's text, or
// an empty value for a shortcut that is off.
std::string SettingsValue(const ShortcutBinding& binding);

// Two actions given one combination, as the user reads it ("Ctrl+Alt+F is
// given to both factor up and factor down"); empty when every combination
// is given once.
std::string ClashOf(const std::vector<ShortcutBinding>& bindings);

// Switches off every binding whose combination an earlier binding already
// has, so that one combination does one thing, and says so for each ("...
// is given to both factor up and factor down, so factor down is off").
std::vector<std::string> SwitchOffClashes(std::vector<ShortcutBinding>& bindings);

}  // namespace tardix
