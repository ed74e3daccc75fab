// The shortcuts' effect by state.
#include "desktop_control/shortcut_controller.h"

#include <algorithm>

#include "throttle/factor.h"

namespace tardix {

// Applies a key press to the load or the factor through the ControlledThrottle interface. Press
// reads the state, hands the action to StartStop or StepFactor, then asks the throttle again for
// the state and factor it reports. The controller stores neither, so the throttle remains the one
// source for both.
bool LoadRunsIn(ControlState state) {
  return state == ControlState::Running || state == ControlState::LaunchRunning;
}

ShortcutOutcome ShortcutController::Press(ShortcutAction action) {
  const ControlState before = throttle_.State();
  bool acted = false;
  if (before != ControlState::LaunchClosing) {
    switch (action) {
      case ShortcutAction::StartStop:
        acted = StartStop(before);
        break;
      case ShortcutAction::FactorUp:
        acted = StepFactor(kFactorStep);
        break;
      case ShortcutAction::FactorDown:
        acted = StepFactor(-kFactorStep);
        break;
    }
  }
  // Read anew because a request can be refused: a load that would not halt leaves the state as it
  // was.
  return {acted, throttle_.State(), throttle_.Factor()};
}

bool ShortcutController::StartStop(ControlState state) {
  switch (state) {
    case ControlState::Idle:
    case ControlState::Running:
      throttle_.PressStartStop();
      // PressStartStop returns nothing, so true says the press was passed on; whether the load
      // halted shows in the outcome's state.
      return true;
    case ControlState::LaunchRunning:
      return throttle_.PauseLaunch();
    case ControlState::LaunchPaused:
      return throttle_.ResumeLaunch();
    case ControlState::LaunchClosing:
      break;
  }
  return false;
}

bool ShortcutController::StepFactor(int32_t delta) {
  // At the maximum a step up asks for the maximum again, and ApplyFactor's answer still decides
  // whether the press counts as acted.
  const int32_t factor = std::clamp(throttle_.Factor() + delta, kMinimumFactor, kMaximumFactor);
  return throttle_.ApplyFactor(factor);
}

}  // namespace tardix
