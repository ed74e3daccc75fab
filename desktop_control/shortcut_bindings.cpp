// Default and configured key combinations.
#include "desktop_control/shortcut_bindings.h"

#include "desktop_control/shown_value.h"

namespace tardix {

// Moves key combinations between settings text, bindings and messages for the user, with absent
// keys meaning "off" throughout. A value is read for one action at a time, falling back on the
// defaults given here; clashes can be found only once the whole list is built, so SwitchOffClashes
// runs after that. It borrows its wording from ClashOf.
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
  // FactorDown leaves the switch to arrive here, so the function ends in a return on every path.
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
  // Cleared at once, so a string reused from an earlier call does not carry an old problem over.
  problem.clear();
  if (!value) {
    // Each action needs an entry in the defaults: the loop returns on it, and the code below
    // relies on a value being there.
    for (const ShortcutBinding& binding : DefaultShortcutBindings()) {
      if (binding.action == action) return binding;
    }
  }
  // Nothing but spaces and tabs, or nothing at all, is a deliberate "off" and gives no problem,
  // unlike text that cannot be read as keys.
  if (value->find_first_not_of(" \t") == std::string::npos) return {action, std::nullopt};
  std::optional<KeyCombination> keys = ReadKeyCombination(*value);
  if (!keys) {
    problem = std::string(SettingsKey(action)) + "=" + ShownValue(*value) +
              " is not a key combination with Ctrl, Alt or Super (e.g. Ctrl+Alt+Page_Up)";
  }
  return {action, keys};
}

std::string SettingsValue(const ShortcutBinding& binding) {
  // The empty text is read back as "off". Leaving the key out of the file would bring the default
  // back instead.
  return binding.keys ? KeyCombinationText(*binding.keys) : std::string();
}

std::string ClashOf(const std::vector<ShortcutBinding>& bindings) {
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    for (std::size_t j = i + 1; j < bindings.size(); ++j) {
      // Two shortcuts that are off compare equal, so the keys are tested first; testing one side
      // is enough, since equality then means the other has keys too.
      if (bindings[i].keys && bindings[i].keys == bindings[j].keys) {
        return KeyCombinationText(*bindings[i].keys) + " is given to both " +
               std::string(ActionName(bindings[i].action)) + " and " + std::string(ActionName(bindings[j].action));
      }
    }
  }
  return {};
}

std::vector<std::string> SwitchOffClashes(std::vector<ShortcutBinding>& bindings) {
  std::vector<std::string> clashes;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    // The condition on the keys ends the loop once this binding is off, so it is reported once.
    // With three bindings on one combination, the second and the third each clash with the first,
    // giving two messages.
    for (std::size_t j = 0; j < i && bindings[i].keys; ++j) {
      if (bindings[i].keys != bindings[j].keys) continue;
      const std::string later(ActionName(bindings[i].action));
      // The text has to be made before the reset below, as ClashOf finds no clash once the keys
      // are gone. The earlier binding goes first, so it is named first.
      clashes.push_back(ClashOf({bindings[j], bindings[i]}) + ", so " + later + " is off");
      bindings[i].keys.reset();
    }
  }
  return clashes;
}

}  // namespace tardix
