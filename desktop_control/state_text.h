// The words the shortcuts' notifications (and the desktop's other views of
// the program) use for the load's state and the factor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop_control/shortcut_controller.h"
#include "throttle/speed_text.h"

namespace tardix {

// "running", "stopped" or "paused" (a launch's load held by Start/Stop).
std::string_view StateWord(ControlState state);

// E.g. "Factor 60 — virtual speed 838.41 MHz — running": the factor, the
// speed it leaves of `real_mhz` (as the window computes and rounds it,
// with `decimal_separator`), and the state.
std::string StateLine(ControlState state, int32_t factor, double real_mhz, std::string_view decimal_separator);

// The state line for an already chosen speed: as above, or in calibrated
// mode e.g. "Factor 60 — calibrated speed 400.00 MHz — running".
std::string StateLine(ControlState state, int32_t factor, ShownSpeed speed, std::string_view decimal_separator);

}  // namespace tardix
