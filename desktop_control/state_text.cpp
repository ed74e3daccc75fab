// The state line of the notifications.
#include "desktop_control/state_text.h"

#include "throttle/speed_text.h"

namespace tardix {

// The two launch states that keep no load running or paused share a word with their plain
// counterparts, so a caller cannot tell a launch from the program's own load by this text.
std::string_view StateWord(ControlState state) {
  switch (state) {
    case ControlState::Running:
    case ControlState::LaunchRunning:
      return "running";
    case ControlState::LaunchPaused:
      return "paused";
    // Both leave the switch for the return after it, which also answers a value outside the
    // enumeration.
    case ControlState::Idle:
    case ControlState::LaunchClosing:
      break;
  }
  return "stopped";
}

std::string StateLine(ControlState state, int32_t factor, double real_mhz, std::string_view decimal_separator) {
  return StateLine(state, factor, FactorSpeed(real_mhz, factor), decimal_separator);
}

std::string StateLine(ControlState state, int32_t factor, ShownSpeed speed, std::string_view decimal_separator) {
  // The calibrated flag changes only the wording; the speed itself is taken as given.
  return "Factor " + std::to_string(factor) + (speed.calibrated ? " \u2014 calibrated speed " : " \u2014 virtual speed ") +
         FixedTwoDecimals(speed.mhz, decimal_separator) + " MHz \u2014 " + std::string(StateWord(state));
}

}  // namespace tardix
