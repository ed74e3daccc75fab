// A held global shortcut repeated by the program itself, where the desktop
// reports a key's press and release but does not repeat it (the desktop
// portal's GlobalShortcuts sends Activated once, then Deactivated). The
// same shape as a keyboard's auto-repeat: nothing for a delay after the
// press, then one repeat per interval until the release. Only factor up and
// factor down repeat; Start/Stop held down would start and stop the load in
// turn. Fed by the caller's clock (milliseconds, any origin, never going
// back), so it runs without a timer; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "desktop_control/shortcut_controller.h"

namespace tardix {

class HeldKeyRepeat {
 public:
  // `delay_ms` from the press to the first repeat, then one repeat each
  // `interval_ms` (both at least 1).
  HeldKeyRepeat(int64_t delay_ms, int64_t interval_ms);

  // `action`'s key went down at `now_ms`; it replaces a key held before, as
  // on a keyboard the last key pressed is the one that repeats.
  void Press(ShortcutAction action, int64_t now_ms);
  // `action`'s key went up: its repeats end. A release of another key than
  // the one repeating changes nothing.
  void Release(ShortcutAction action);

  // The repeat due at `now_ms`, if one is: the action to press once more.
  // A late call gives one repeat, not the ones it missed, and the next one
  // follows a full interval later, as a keyboard's repeat after a stall.
  std::optional<ShortcutAction> Due(int64_t now_ms);

  // When the next repeat falls due; none while no key repeats.
  std::optional<int64_t> NextDue() const;

 private:
  int64_t delay_ms_;
  int64_t interval_ms_;
  std::optional<ShortcutAction> held_;
  int64_t next_ms_ = 0;
};

}  // namespace tardix
