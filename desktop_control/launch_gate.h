// The load as a launch's waiter sees it, with the shortcuts' pause and
// factor changes let in between: one lock orders the waiter's Start and
// Stop against the user's pause, resume and factor changes, so that the
// load's starts and stops still alternate and nothing the user does reaches
// the load once the waiter has stopped it for the launch's end.
#pragma once

#include <cstdint>

#include "desktop_control/shortcut_controller.h"
#include "platform/priority_inheriting_mutex.h"
#include "throttle/launch_load.h"

namespace tardix {

// Where a launch stands, as far as the load is concerned.
enum class LaunchPhase {
  None,       // no launch: the window's own Start/Stop rules the load
  Starting,   // the waiter is starting the program; the load has not started
  UnderLoad,  // the waiter has started the load (or would have, were it paused)
  Closed,     // the waiter has stopped the load; the closing step is to come
};

class LaunchGate final : public LaunchLoad {
 public:
  // `load` (the program's: KillThreadLoad) outlives the gate.
  explicit LaunchGate(LaunchLoad& load) : load_(load) {}

  // GUI thread: a launch begins (before its waiter is resumed), and its
  // closing step has run. A new launch begins unpaused.
  void BeginLaunch();
  void EndLaunch();

  LaunchPhase Phase() const;
  bool Paused() const;

  // GUI thread, during a launch. Pause halts the load (or keeps the waiter
  // from starting it), Resume lets it run again; SetRunningFactor changes
  // the launch's factor. Each returns false, and changes nothing, once the
  // waiter has stopped the load or outside a launch; Pause also when the
  // load could not be halted, and Pause and Resume when already so.
  bool Pause();
  bool Resume();
  bool SetRunningFactor(int32_t factor);

  // The waiter's LaunchLoad. Start does not start a paused load; Stop stops
  // it in every case and closes the gate to the user, and says whether the
  // load is halted (a paused one is).
  void Start() override;
  bool Stop() override;
  void SetFactor(int32_t factor) override;

  // GUI thread: a launch has begun and its waiter, unpaused, has yet to
  // start the load.
  bool StartAwaited() const;

 private:
  LaunchLoad& load_;
  mutable platform::PriorityInheritingMutex mutex_;
  LaunchPhase phase_ = LaunchPhase::None;
  bool paused_ = false;
};

// The controller's state from the launch (null: none has been) and the
// window's own running mark.
ControlState ControlStateOf(const LaunchGate* gate, bool killer_running);

}  // namespace tardix
