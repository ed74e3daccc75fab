// The calibrated load's duty for every factor: the share of each period a
// load thread computes when the load runs in calibrated mode.
#pragma once

#include <array>

#include "throttle/factor.h"

namespace tardix {

// Entry f is the duty (0 .. 1) the calibrated cycle runs at while the
// factor is f. Made from a measured slow-down curve
// (speed_calibration/slowdown_curve.h); the load generator only reads it.
using DutyTable = std::array<double, kMaximumFactor + 1>;

}  // namespace tardix
