// The words the shortcuts' notifications (and the desktop's other views of
// the program) use for the load's state and the factor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop_control/shortcut_controller.h"

namespace tardix {

// "running", "stopped" or "paused" (a launch's load held by Start/Stop).
std::string_view StateWord(ControlState state);

// E.g. "Factor 60 — virtual speed 838.41 MHz — running": the factor, the
// speed it leaves of `real_mhz` (as the window computes and rounds it,
// with `decimal_separator`), and the state.
std::string StateLine(ControlState state, int32_t factor, double real_mhz, std::string_view decimal_separator);

}  // namespace tardix
