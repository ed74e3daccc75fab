// Between Qt's key combinations (what a key sequence editor records) and the
// X11 terms the global shortcuts are grabbed in. GUI thread only.
#pragma once

#include <optional>

#include <QKeyCombination>

#include "desktop_control/key_combination.h"

namespace tardix {

// The X11 combination for what Qt recorded: its keysym and modifiers
// (Meta is Super). None for a key a shortcut cannot have; the modifiers
// are not checked here (ReadKeyCombination's rule applies to the text).
std::optional<KeyCombination> X11CombinationOf(QKeyCombination combination);

// The Qt combination showing `combination` in an editor.
QKeyCombination QtCombinationOf(const KeyCombination& combination);

}  // namespace tardix
