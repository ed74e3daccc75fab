// The one test a slow-down curve passes before it is believed: when a
// calibration has just measured it and when the cache hands it back. A
// curve that fails was disturbed while it was measured, or the file that
// held it was damaged; either way no load is set from it.
#pragma once

#include <optional>
#include <string>

#include "speed_calibration/slowdown_curve.h"

namespace tardix {

// How far a measured slow-down may fall below 1 and still be taken as
// noise: the calibrated load promises its targets within 5 %, and a short
// probe on a virtual machine scatters about as much again.
inline constexpr double kCurveNoise = 0.1;

// How far a measured slow-down may fall below the strongest one measured
// at a lower duty. Where the probe keeps only a few per cent of a
// processor, it gets them in a few time slices of the kernel's, and its
// count scatters more: without realtime priority, points 0.9 and 0.95 of a
// quiet machine's curve were measured 9 % apart the wrong way. A stop or
// another load that falsifies a point moves it by far more than this.
inline constexpr double kCurveDip = 0.25;

// What a curve of this machine can hold.
struct CurveRoom {
  double highest_duty = 0.98;  // the strongest duty the load runs
  // The share of each period the kernel keeps for normal programs
  // (ReservedShare). From a duty of 1 minus it, the kernel throttles a
  // realtime load once in each of its periods (a second), and a probe of a
  // fraction of a second sees the throttling or misses it: 54.7× and
  // 10.6× were measured at duty 0.98 on one machine. Points there are not
  // held to the rise; the limit holds the curve to the reserve anyway.
  double reserved_share = 0;
  std::size_t most_points = 64;
};

// Why `curve` cannot be right, in a few words ("a slow-down below 1"), or
// nothing when it is plausible:
//   - every number finite;
//   - points there, at most `most_points`, duty strictly ascending from 0
//     (where the slow-down is 1) up to the highest duty at most;
//   - every slow-down at least 1, and none below the strongest at a lower
//     duty by more than kCurveDip (but for points the reserve throttles);
//   - the limit at least 1, no more than the strongest point, and no more
//     than the load's pauses at the highest duty allow (1 / (1 - duty)).
std::optional<std::string> ImplausibleCurve(const SlowdownCurve& curve, const CurveRoom& room);

}  // namespace tardix
