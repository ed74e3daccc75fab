// The shortcuts and object paths asked of the desktop portal.
#include "desktop_control/portal_requests.h"

#include <array>
#include <utility>

namespace tardix {
namespace {

// Translates shortcuts into the portal's terms: actions to ids and back, key combinations to
// trigger text, and bindings to the list of requests, plus the path where a request's answer will
// appear. One table serves both directions of the id lookup, so an id sent out leads back to the
// same action when the portal reports it. An action needs a row here, or its request would carry
// an empty id. Nothing is kept between calls.
constexpr std::array<std::pair<ShortcutAction, std::string_view>, 3> kIds = {{
    {ShortcutAction::StartStop, "start-stop"},
    {ShortcutAction::FactorUp, "factor-up"},
    {ShortcutAction::FactorDown, "factor-down"},
}};

// The key's name in the text KeyCombinationText writes, which is the X
// keysym name but for letters (written upper-case there, the lower-case
// keysym here) and Space (keysym "space").
std::string KeyName(const KeyCombination& combination) {
  const uint32_t keysym = combination.keysym;
  // Keysyms of Latin letters equal their ASCII codes, so 0x66 becomes "f" by a plain cast.
  if (keysym >= 'a' && keysym <= 'z') return std::string(1, static_cast<char>(keysym));
  if (keysym == ' ') return "space";
  // The modifiers are passed as 0 to get the key's name alone; PortalTrigger writes the modifiers
  // itself, in the portal's spelling.
  return KeyCombinationText(KeyCombination{0, keysym});
}

// D-Bus allows only letters, digits and underscores between the slashes of an object path, hence
// the changes to the connection's name: ":1.42" loses its colon and becomes "1_42". The token is
// appended as it stands, so it must already keep to those characters.
std::string PortalPath(std::string_view kind, std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name);
  // front() on an empty string is undefined, so emptiness is tested first.
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  std::string path = "/org/freedesktop/portal/desktop/";
  path.append(kind).append("/").append(sender).append("/").append(token);
  return path;
}

}  // namespace

std::string_view PortalShortcutId(ShortcutAction action) {
  for (const auto& [known, id] : kIds) {
    if (known == action) return id;
  }
  return {};
}

// The match is exact, case included; an id the table lacks gives no action.
std::optional<ShortcutAction> ActionOfPortalShortcutId(std::string_view id) {
  for (const auto& [action, known] : kIds) {
    if (known == id) return action;
  }
  return std::nullopt;
}

std::string PortalTrigger(const KeyCombination& combination) {
  std::string text;
  // The list's order fixes the order of the modifiers in the text. Its first pair spells out the
  // type because the bare braces after it have none to deduce.
  for (const auto& [mask, name] : {std::pair<uint16_t, const char*>{kControlMask, "CTRL"}, {kAltMask, "ALT"},
                                   {kShiftMask, "SHIFT"}, {kSuperMask, "LOGO"}}) {
    // Each modifier brings its own '+', so the key follows without a separator: Control and Shift
    // with keysym 'f' give "CTRL+", then "CTRL+SHIFT+", then "CTRL+SHIFT+f".
    if ((combination.modifiers & mask) != 0) text.append(name).append("+");
  }
  return text + KeyName(combination);
}

std::vector<PortalShortcutRequest> PortalShortcutRequests(const std::vector<ShortcutBinding>& bindings) {
  std::vector<PortalShortcutRequest> requests;
  for (const ShortcutBinding& binding : bindings) {
    // Skipping bindings without keys also makes the dereference below valid.
    if (!binding.keys) continue;
    requests.push_back({binding.action, std::string(PortalShortcutId(binding.action)),
                        std::string(ActionName(binding.action)), PortalTrigger(*binding.keys)});
  }
  return requests;
}

std::string PortalRequestPath(std::string_view unique_name, std::string_view handle_token) {
  return PortalPath("request", unique_name, handle_token);
}

}  // namespace tardix
