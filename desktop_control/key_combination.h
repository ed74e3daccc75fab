// A key combination for a global shortcut, as the settings file writes it
// ("Ctrl+Alt+Page_Up"): modifier names joined by '+' with one key name
// last, read into X11's terms (a modifier mask and a keysym).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tardix {

// X11's modifier bits (X.h), as key grabs and key events carry them.
inline constexpr uint16_t kShiftMask = 1 << 0;
inline constexpr uint16_t kLockMask = 1 << 1;     // Caps Lock
inline constexpr uint16_t kControlMask = 1 << 2;
inline constexpr uint16_t kAltMask = 1 << 3;      // Mod1
inline constexpr uint16_t kSuperMask = 1 << 6;    // Mod4

struct KeyCombination {
  uint16_t modifiers = 0;  // of the masks above
  uint32_t keysym = 0;     // X11 keysym (keysymdef.h)
  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// Reads `text`: modifiers Ctrl (or Control), Alt, Shift, Super (or Meta),
// then one key: a letter, a digit, F1 .. F24, or one of Insert, Delete,
// Home, End, Page_Up (PgUp, Prior), Page_Down (PgDown, Next), Pause,
// Print, Scroll_Lock, Up, Down, Left, Right, Space, Tab, Return, Escape,
// BackSpace. Names are read without regard to case, blanks around '+' are
// allowed. None for anything else, and for a key with no modifier but
// Shift (it would take that key from every program).
std::optional<KeyCombination> ReadKeyCombination(std::string_view text);

// The text ReadKeyCombination reads back, e.g. "Ctrl+Alt+Page_Up".
std::string KeyCombinationText(const KeyCombination& combination);

}  // namespace tardix
