// Qt key codes and X11 keysyms for the keys a shortcut can have.
#include "desktop_control/widgets/key_sequence_conversion.h"

#include <array>
#include <cstdint>

namespace tardix {
namespace {

// One row serves both directions, so a change here alters what is grabbed as well as what an
// editor shows.
struct KeyPair {
  Qt::Key qt;
  uint32_t keysym;  // keysymdef.h
};

// The function keys' keysyms are consecutive, so F1 to F24 are reached by offset: F24 is 0xffbe +
// 23 = 0xffd5.
constexpr uint32_t kF1 = 0xffbe;

// Return and Enter share the keysym 0xff0d. Return has to stay ahead of Enter, because the way
// back to Qt takes the first match.
constexpr std::array kNamedKeys = {
    KeyPair{Qt::Key_Insert, 0xff63},    KeyPair{Qt::Key_Delete, 0xffff},   KeyPair{Qt::Key_Home, 0xff50},
    KeyPair{Qt::Key_End, 0xff57},       KeyPair{Qt::Key_PageUp, 0xff55},   KeyPair{Qt::Key_PageDown, 0xff56},
    KeyPair{Qt::Key_Pause, 0xff13},     KeyPair{Qt::Key_Print, 0xff61},    KeyPair{Qt::Key_ScrollLock, 0xff14},
    KeyPair{Qt::Key_Up, 0xff52},        KeyPair{Qt::Key_Down, 0xff54},     KeyPair{Qt::Key_Left, 0xff51},
    KeyPair{Qt::Key_Right, 0xff53},     KeyPair{Qt::Key_Space, 0x0020},    KeyPair{Qt::Key_Tab, 0xff09},
    KeyPair{Qt::Key_Return, 0xff0d},    KeyPair{Qt::Key_Enter, 0xff0d},    KeyPair{Qt::Key_Escape, 0xff1b},
    KeyPair{Qt::Key_Backspace, 0xff08},
};

struct ModifierPair {
  Qt::KeyboardModifier qt;
  uint16_t mask;
};

constexpr std::array kModifiers = {
    ModifierPair{Qt::ControlModifier, kControlMask}, ModifierPair{Qt::AltModifier, kAltMask},
    ModifierPair{Qt::ShiftModifier, kShiftMask},     ModifierPair{Qt::MetaModifier, kSuperMask},
};

}  // namespace

// Ctrl+F5 gives the keysym 0xffbe + 4 = 0xffc2 with kControlMask. Qt's letter codes do not depend
// on Shift, so Shift+A gives the keysym 'a' with kShiftMask.
std::optional<KeyCombination> X11CombinationOf(QKeyCombination combination) {
  const int key = combination.key();
  KeyCombination x11;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    x11.keysym = static_cast<uint32_t>('a' + (key - Qt::Key_A));  // the lower-case keysym
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    x11.keysym = static_cast<uint32_t>('0' + (key - Qt::Key_0));
  } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    x11.keysym = kF1 + static_cast<uint32_t>(key - Qt::Key_F1);
  } else {
    for (const KeyPair& pair : kNamedKeys) {
      if (pair.qt == key) x11.keysym = pair.keysym;
    }
    // No row of the table has the keysym 0, so 0 here means that the search matched nothing.
    if (x11.keysym == 0) return std::nullopt;
  }
  // Modifiers outside the table, such as the keypad flag, are dropped without making the result
  // empty.
  for (const ModifierPair& pair : kModifiers) {
    if (combination.keyboardModifiers().testFlag(pair.qt)) x11.modifiers |= pair.mask;
  }
  return x11;
}

// Reverses X11CombinationOf, except that a recorded Enter comes back as Return. A keysym outside
// the ranges and the table, an upper-case letter's for one, gives Key_unknown with its modifiers
// kept.
QKeyCombination QtCombinationOf(const KeyCombination& combination) {
  Qt::KeyboardModifiers modifiers;
  for (const ModifierPair& pair : kModifiers) {
    if ((combination.modifiers & pair.mask) != 0) modifiers |= pair.qt;
  }
  const uint32_t keysym = combination.keysym;
  Qt::Key key = Qt::Key_unknown;
  if (keysym >= 'a' && keysym <= 'z') {
    key = static_cast<Qt::Key>(Qt::Key_A + static_cast<int>(keysym - 'a'));
  } else if (keysym >= '0' && keysym <= '9') {
    key = static_cast<Qt::Key>(Qt::Key_0 + static_cast<int>(keysym - '0'));
  } else if (keysym >= kF1 && keysym < kF1 + 24) {
    key = static_cast<Qt::Key>(Qt::Key_F1 + static_cast<int>(keysym - kF1));
  } else {
    for (const KeyPair& pair : kNamedKeys) {
      if (pair.keysym == keysym) {
        key = pair.qt;
        break;  // Return before Enter
      }
    }
  }
  return QKeyCombination(modifiers, key);
}

}  // namespace tardix
