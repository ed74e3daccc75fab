// What the window says of its mode where the menu bar has room, for the
// user to see at a glance: nothing with the factor's own load, that
// Calibrated Speed is on, and when the track bar asks for more than this
// machine's limit, that the load aims at the limit. No Qt: the window
// shows the texts.
#pragma once

#include <cstdint>
#include <string>

#include "speed_calibration/slowdown_curve.h"

namespace tardix {

struct CalibratedModeText {
  std::string text;  // empty with the factor's own load
  std::string tip;   // the text's tool tip: the same, said in full
};

// For the track bar at `position`; `curve` is the curve the load and the
// speed label follow (one thread's), or null when Calibrated Speed is off.
// Slow-downs are written with one decimal and `decimal_point`, the user's,
// as the speed label writes its figures.
CalibratedModeText DescribeCalibratedMode(const SlowdownCurve* curve, int32_t position,
                                          const std::string& decimal_point);

}  // namespace tardix
