// What a launch asks of the main window around the Launchbox: the running
// and stopped states, and the slow-down factor on the track bar, gauge and
// virtual-speed label. The main window answers from its throttle controls.
// GUI thread only.
#pragma once

#include <cstdint>

namespace tardix {

class LaunchDisplay {
 public:
  virtual ~LaunchDisplay() = default;
  virtual void ShowRunningState() = 0;
  virtual void ShowStoppedState() = 0;
  // The factor the track bar stands at.
  virtual int32_t ShownFactor() const = 0;
  // Puts the track bar at `factor` (kept within its range) and shows what it
  // then stands at on the gauge and as the virtual speed; returns that.
  virtual int32_t ShowLaunchFactor(int32_t factor) = 0;
  // Puts the track bar back at `factor` and shows its virtual speed; the
  // gauge follows at the next repaint.
  virtual void ShowRestoredFactor(int32_t factor) = 0;
  // Called just before the load is started for a launch: the load's
  // scheduling is asked for again if it was taken back.
  virtual void KeepLoadScheduling() = 0;
};

}  // namespace tardix
