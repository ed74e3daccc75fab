// Reading and writing key combinations by name.
#include "desktop_control/key_combination.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace tardix {
namespace {

// Converts key combinations between text and a modifier mask with a keysym. Reading splits the
// text at each '+', looks up all parts but the last as modifiers and the last as a key, and gives
// up at the first part it cannot place. Writing goes the other way from the same key table, with
// one fixed name and position for each modifier, so differently spelled inputs come out in one
// form.
struct NamedKey {
  std::string_view name;
  uint32_t keysym;
};

// Key names with their keysyms (keysymdef.h); the first name of a keysym is
// the one written back.
constexpr std::array kNamedKeys = {
    NamedKey{"Insert", 0xff63},    NamedKey{"Delete", 0xffff},    NamedKey{"Home", 0xff50},
    NamedKey{"End", 0xff57},       NamedKey{"Page_Up", 0xff55},   NamedKey{"PgUp", 0xff55},
    NamedKey{"Prior", 0xff55},     NamedKey{"Page_Down", 0xff56}, NamedKey{"PgDown", 0xff56},
    NamedKey{"Next", 0xff56},      NamedKey{"Pause", 0xff13},     NamedKey{"Print", 0xff61},
    NamedKey{"Scroll_Lock", 0xff14}, NamedKey{"Up", 0xff52},      NamedKey{"Down", 0xff54},
    NamedKey{"Left", 0xff51},      NamedKey{"Right", 0xff53},     NamedKey{"Space", 0x0020},
    NamedKey{"Tab", 0xff09},       NamedKey{"Return", 0xff0d},    NamedKey{"Escape", 0xff1b},
    NamedKey{"BackSpace", 0xff08},
};

// The function keys' keysyms are consecutive, so F1 to F24 are computed from this one: F5 is
// 0xffbe + 4 = 0xffc2.
constexpr uint32_t kF1 = 0xffbe;

struct NamedModifier {
  std::string_view name;
  uint16_t mask;
};

// Two names may share a mask; both then read as the same modifier.
constexpr std::array kNamedModifiers = {
    NamedModifier{"Ctrl", kControlMask}, NamedModifier{"Control", kControlMask},
    NamedModifier{"Alt", kAltMask},      NamedModifier{"Shift", kShiftMask},
    NamedModifier{"Super", kSuperMask},  NamedModifier{"Meta", kSuperMask},
};

// The casts to unsigned char matter because std::tolower is undefined for negative values other
// than EOF.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns a view into the caller's characters, so it lives no longer than they do.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Needs a non-empty name, since it calls front(); ReadKeyCombination refuses an empty key before
// calling.
std::optional<uint32_t> KeysymOf(std::string_view name) {
  // Single characters are settled here, so "F" is the letter and the function-key branch below can
  // count on a second character.
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name.front());
    if (std::isalpha(c)) return static_cast<uint32_t>(std::tolower(c));  // the lower-case keysym
    if (std::isdigit(c)) return static_cast<uint32_t>(c);
    return std::nullopt;
  }
  for (const NamedKey& key : kNamedKeys) {
    if (SameName(key.name, name)) return key.keysym;
  }
  if ((name.front() == 'F' || name.front() == 'f') && name.size() <= 3) {
    int number = 0;
    for (char c : name.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    // "F12" gives 0xffbe + 11 = 0xffc9; "F0", "F05" and "F25" are refused.
    if (name[1] != '0' && number >= 1 && number <= 24) return kF1 + static_cast<uint32_t>(number - 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyCombination> ReadKeyCombination(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t plus = text.find('+');
    // On the last round plus is npos, and substr then takes the rest of the text. "Ctrl+"
    // therefore yields "Ctrl" and an empty last part, which is refused below.
    parts.push_back(Trimmed(text.substr(0, plus)));
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  KeyCombination combination;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = std::find_if(kNamedModifiers.begin(), kNamedModifiers.end(),
                                       [&](const NamedModifier& m) { return SameName(m.name, parts[i]); });
    // Repeats are detected by mask rather than by name, so "Ctrl+Control+A" is refused as well as
    // "Ctrl+Ctrl+A".
    if (modifier == kNamedModifiers.end() || (combination.modifiers & modifier->mask) != 0) return std::nullopt;
    combination.modifiers |= modifier->mask;
  }
  if (parts.back().empty()) return std::nullopt;
  const std::optional<uint32_t> keysym = KeysymOf(parts.back());
  if (!keysym) return std::nullopt;
  combination.keysym = *keysym;
  if ((combination.modifiers & ~kShiftMask) == 0) return std::nullopt;
  return combination;
}

std::string KeyCombinationText(const KeyCombination& combination) {
  std::string text;
  // The order is fixed here, not taken from the input: "shift+control+a" is written back as
  // "Ctrl+Shift+A".
  for (const auto& [name, mask] : {NamedModifier{"Ctrl", kControlMask}, NamedModifier{"Alt", kAltMask},
                                   NamedModifier{"Shift", kShiftMask}, NamedModifier{"Super", kSuperMask}}) {
    if ((combination.modifiers & mask) != 0) text.append(name).append("+");
  }
  const uint32_t keysym = combination.keysym;
  if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9')) {
    // Letters are held as lower-case keysyms but shown in upper case.
    text.push_back(static_cast<char>(keysym >= 'a' ? keysym - 'a' + 'A' : keysym));
  } else if (keysym >= kF1 && keysym < kF1 + 24) {
    text.append("F").append(std::to_string(keysym - kF1 + 1));
  } else {
    const auto key = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                  [&](const NamedKey& k) { return k.keysym == keysym; });
    if (key != kNamedKeys.end()) text.append(key->name);
  }
  return text;
}

}  // namespace tardix
