// The load as a launch drives it: the interface the launch's waiter
// (launchbox/wait_for_application.h) and the shortcuts' launch gate
// (desktop_control/launch_gate.h) share, and its implementation on the
// program's load generator.
#pragma once

#include <cstdint>

namespace tardix {

class TKillThread;

// The load generator's operations a launch uses. Called from the waiter's
// thread while the GUI thread takes no input for the window.
class LaunchLoad {
 public:
  virtual ~LaunchLoad() = default;
  virtual void Start() = 0;
  // As TKillThread::Stop: true once the load is halted; false when it could
  // not be halted and runs on.
  virtual bool Stop() = 0;
  // Whether the load runs or is halted: a running load takes the factor at
  // its next cycle (TKillThread::SetFactor). The waiter calls it once, right
  // after its Stop, to put back the factor from before the launch: the load
  // is halted then, or, when the Stop was refused, runs on at that factor.
  virtual void SetFactor(int32_t factor) = 0;
};

// LaunchLoad on the program's load generator. After the generator's shut
// down has begun (the program is closing), nothing reaches it any more:
// the generator itself ignores Start, Stop and SetFactor then. The
// generator must outlive every waiter that uses it.
class KillThreadLoad final : public LaunchLoad {
 public:
  explicit KillThreadLoad(TKillThread& generator) : generator_(generator) {}
  void Start() override;
  bool Stop() override;
  void SetFactor(int32_t factor) override;

 private:
  TKillThread& generator_;
};

}  // namespace tardix
