// What a global shortcut does to the load and the slow-down factor, in each
// state the program can be in when the key is pressed. Fed by a small
// interface the main window answers, so that it runs without a display.
//
// States and what each shortcut does there (GUI thread only):
//
//   state           | Start/Stop                     | Factor up / down (by kFactorStep)
//   ----------------+--------------------------------+-----------------------------------
//   Idle            | as Start!!!: -> Running        | moves the factor, as the track bar
//   Running         | as Stop!!!: -> Idle (stays     | moves the running load's factor
//                   | Running if the load would not  |
//                   | halt)                          |
//   LaunchRunning   | pauses the load: -> LaunchPaused | changes the launch's factor at once
//                   | (stays if it would not halt)   |
//   LaunchPaused    | resumes the load: -> LaunchRunning | changes the factor the load
//                   |                                | resumes with
//   LaunchClosing   | nothing                        | nothing
//
// Idle and Running are the window's own stopped and running states. The
// launch states last from LaunchClick to the waiter's Stop; LaunchClosing
// from there to the closing step, which, whatever was pressed, stops the
// load (the waiter does) and puts back the factor saved before the launch:
// nothing a shortcut does reaches the load after the waiter's Stop. A
// factor stays within 0 .. 98: a step past either end stops there.
#pragma once

#include <cstdint>

#include "throttle/factor.h"

namespace tardix {

enum class ShortcutAction { StartStop, FactorUp, FactorDown };

enum class ControlState { Idle, Running, LaunchRunning, LaunchPaused, LaunchClosing };

// Whether the load runs in that state.
bool LoadRunsIn(ControlState state);

// What the controller drives; the main window answers it from its controls
// and its launch.
class ControlledThrottle {
 public:
  virtual ~ControlledThrottle() = default;
  virtual ControlState State() const = 0;
  // The factor the track bar stands at.
  virtual int32_t Factor() const = 0;
  // Start!!! / Stop!!! pressed, outside a launch.
  virtual void PressStartStop() = 0;
  // During a launch; false when refused (the load would not halt, or the
  // launch is closing).
  virtual bool PauseLaunch() = 0;
  virtual bool ResumeLaunch() = 0;
  // The factor goes to `factor` (within 0 .. 98) on the track bar, gauge,
  // virtual-speed label and load; false when refused (a closing launch).
  virtual bool ApplyFactor(int32_t factor) = 0;
};

// What a press did.
struct ShortcutOutcome {
  bool acted = false;   // false: the press was ignored and nothing changed
  ControlState state = ControlState::Idle;  // the state after the press
  int32_t factor = 0;                       // the factor after the press
};

class ShortcutController {
 public:
  // One press of Factor up or down moves the factor by the track bar's page
  // step, so a press does what Page Up / Page Down do on the focused track
  // bar.
  static constexpr int32_t kFactorStep = kFactorPageStep;

  // `throttle` outlives the controller.
  explicit ShortcutController(ControlledThrottle& throttle) : throttle_(throttle) {}

  ShortcutOutcome Press(ShortcutAction action);

 private:
  bool StartStop(ControlState state);
  // The one way a shortcut changes the factor.
  bool StepFactor(int32_t delta);

  ControlledThrottle& throttle_;
};

}  // namespace tardix
