// Repeats of a held shortcut, by the caller's clock.
#include "desktop_control/held_key_repeat.h"

#include <algorithm>

namespace tardix {

HeldKeyRepeat::HeldKeyRepeat(int64_t delay_ms, int64_t interval_ms)
    : delay_ms_(std::max<int64_t>(delay_ms, 1)), interval_ms_(std::max<int64_t>(interval_ms, 1)) {}

void HeldKeyRepeat::Press(ShortcutAction action, int64_t now_ms) {
  if (action == ShortcutAction::StartStop) {
    held_.reset();
    return;
  }
  held_ = action;
  next_ms_ = now_ms + delay_ms_;
}

void HeldKeyRepeat::Release(ShortcutAction action) {
  if (held_ == action) held_.reset();
}

std::optional<ShortcutAction> HeldKeyRepeat::Due(int64_t now_ms) {
  if (!held_ || now_ms < next_ms_) return std::nullopt;
  // A tick a little late (a timer's usual jitter) keeps the rate; one late
  // by a whole interval or more starts the rate afresh from now.
  const bool missed_one = now_ms - next_ms_ >= interval_ms_;
  next_ms_ = (missed_one ? now_ms : next_ms_) + interval_ms_;
  return held_;
}

std::optional<int64_t> HeldKeyRepeat::NextDue() const {
  if (!held_) return std::nullopt;
  return next_ms_;
}

}  // namespace tardix
