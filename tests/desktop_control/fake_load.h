// A load generator stand-in for the controller and gate tests: it records
// every start and stop that took effect and the factor it was given, and can
// refuse to halt, as a load whose threads ignore the stop signal.
#pragma once

#include <string>
#include <vector>

#include "desktop_control/launch_gate.h"

namespace tardix::desktop_test {

class FakeLoad final : public LaunchLoad {
 public:
  void Start() override {
    if (running) return;
    running = true;
    switches.push_back("start");
  }
  bool Stop() override {
    if (!running) return true;
    if (refuse_stop) return false;
    running = false;
    switches.push_back("stop");
    return true;
  }
  void SetFactor(int32_t value) override { factor = value; }

  bool running = false;
  bool refuse_stop = false;
  int32_t factor = 0;
  std::vector<std::string> switches;  // "start" and "stop", in order
};

}  // namespace tardix::desktop_test
