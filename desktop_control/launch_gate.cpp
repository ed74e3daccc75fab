// The launch gate's lock-ordered switches.
#include "desktop_control/launch_gate.h"

#include <mutex>

namespace tardix {

// Passes the launch waiter's and the user's requests on to one load, deciding each by the launch
// phase and the paused mark. Both are read and changed under the same mutex, which stays held
// during the calls into the load, so no other request can slip in between a decision and its
// effect. A launch goes from BeginLaunch through Start and Stop to EndLaunch.
void LaunchGate::BeginLaunch() {
  std::lock_guard lock(mutex_);
  phase_ = LaunchPhase::Starting;
  paused_ = false;
}

void LaunchGate::EndLaunch() {
  std::lock_guard lock(mutex_);
  phase_ = LaunchPhase::None;
  paused_ = false;
}

LaunchPhase LaunchGate::Phase() const {
  std::lock_guard lock(mutex_);
  return phase_;
}

bool LaunchGate::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

bool LaunchGate::StartAwaited() const {
  std::lock_guard lock(mutex_);
  return phase_ == LaunchPhase::Starting && !paused_;
}

bool LaunchGate::Pause() {
  std::lock_guard lock(mutex_);
  if (paused_ || (phase_ != LaunchPhase::Starting && phase_ != LaunchPhase::UnderLoad)) return false;
  // Before the waiter's Start there is nothing to halt: the mark keeps it
  // from starting.
  if (phase_ == LaunchPhase::UnderLoad && !load_.Stop()) return false;
  // Set only once the load has halted; after a failed Stop the gate stays unpaused.
  paused_ = true;
  return true;
}

bool LaunchGate::Resume() {
  std::lock_guard lock(mutex_);
  if (!paused_ || (phase_ != LaunchPhase::Starting && phase_ != LaunchPhase::UnderLoad)) return false;
  // While still Starting, clearing the mark is enough: the waiter's own Start will then run the
  // load.
  if (phase_ == LaunchPhase::UnderLoad) load_.Start();
  paused_ = false;
  return true;
}

bool LaunchGate::SetRunningFactor(int32_t factor) {
  std::lock_guard lock(mutex_);
  if (phase_ != LaunchPhase::Starting && phase_ != LaunchPhase::UnderLoad) return false;
  load_.SetFactor(factor);
  return true;
}

void LaunchGate::Start() {
  std::lock_guard lock(mutex_);
  // Moves on even when paused, so that a later Resume knows it must start the load itself.
  phase_ = LaunchPhase::UnderLoad;
  if (!paused_) load_.Start();
}

bool LaunchGate::Stop() {
  std::lock_guard lock(mutex_);
  // Set whatever the load's Stop returns, so from here on Pause, Resume and SetRunningFactor
  // refuse.
  phase_ = LaunchPhase::Closed;
  // A paused load is already halted; stopping it again does nothing.
  return paused_ || load_.Stop();
}

void LaunchGate::SetFactor(int32_t factor) {
  std::lock_guard lock(mutex_);
  load_.SetFactor(factor);
}

ControlState ControlStateOf(const LaunchGate* gate, bool killer_running) {
  switch (gate != nullptr ? gate->Phase() : LaunchPhase::None) {
    case LaunchPhase::None:
      break;
    case LaunchPhase::Starting:
    case LaunchPhase::UnderLoad:
      return gate->Paused() ? ControlState::LaunchPaused : ControlState::LaunchRunning;
    case LaunchPhase::Closed:
      return ControlState::LaunchClosing;
  }
  return killer_running ? ControlState::Running : ControlState::Idle;
}

}  // namespace tardix
