// Default and configured key combinations.
#include "desktop_control/shortcut_bindings.h"

namespace tardix {

std::array<ShortcutBinding, 3> DefaultShortcutBindings() {
  return {ShortcutBinding{ShortcutAction::StartStop, ReadKeyCombination("Ctrl+Alt+Insert")},
          ShortcutBinding{ShortcutAction::FactorUp, ReadKeyCombination("Ctrl+Alt+Page_Up")},
          ShortcutBinding{ShortcutAction::FactorDown, ReadKeyCombination("Ctrl+Alt+Page_Down")}};
}

std::string_view SettingsKey(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::StartStop:
      return "StartStop";
    case ShortcutAction::FactorUp:
      return "FactorUp";
    case ShortcutAction::FactorDown:
      break;
  }
  return "FactorDown";
}

std::string_view ActionName(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::StartStop:
      return "Start/Stop";
    case ShortcutAction::FactorUp:
      return "factor up";
    case ShortcutAction::FactorDown:
      break;
  }
  return "factor down";
}

ShortcutBinding BindingFromSetting(ShortcutAction action, const std::optional<std::string>& value,
                                   std::string& problem) {
  problem.clear();
  if (!value) {
    for (const ShortcutBinding& binding : DefaultShortcutBindings()) {
      if (binding.action == action) return binding;
    }
  }
  if (value->find_first_not_of(" \t") == std::string::npos) return {action, std::nullopt};
  std::optional<KeyCombination> keys = ReadKeyCombination(*value);
  if (!keys) {
    problem = std::string(SettingsKey(action)) + "=" + *value +
              " is not a key combination with Ctrl, Alt or Super (e.g. Ctrl+Alt+Page_Up)";
  }
  return {action, keys};
}

}  // namespace tardix
