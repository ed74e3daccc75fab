// The measured relation between the calibrated load's duty and the
// slow-down a CPU-bound program sees under it, and what a speed asked for
// needs from it. Pure functions: no clock, no threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "throttle/duty_table.h"

namespace tardix {

struct SlowdownCurve {
  struct Point {
    double duty = 0;      // share of each period the load computes, 0 .. 1
    double slowdown = 1;  // the probe's time under the load / its time alone
  };
  // What was measured, duty strictly ascending. The slow-down need not
  // rise everywhere: a noisy measurement may dip.
  std::vector<Point> points;
  // The strongest slow-down reachable with the scheduling the load got
  // (at least 1).
  double limit = 1;
  // Why it stops there, to end a sentence: "the kernel keeps 5 % of each
  // second for normal programs".
  std::string limit_reason;
};

// The slow-down a track-bar position asks for in calibrated mode: position
// p leaves (100 - p) % of the speed, so 100 / (100 - p). 1 at 0, 50 at 98.
double PositionSlowdown(int32_t position);

// What the load aims at for `position`: PositionSlowdown, held to the
// curve's limit.
double AimedSlowdown(const SlowdownCurve& curve, int32_t position);

// The speed the window shows in calibrated mode: `real_mhz` divided by the
// aimed slow-down, so never a speed the machine cannot give.
double CalibratedVirtualSpeedMhz(double real_mhz, const SlowdownCurve& curve, int32_t position);

// The duty that gives `target` on the curve: 0 for a target of 1 or less;
// otherwise, between the two measured points around the first place, from
// duty 0 upwards, where the curve reaches the target, linear in the share a
// program keeps (1 / slow-down). A target the
// curve reaches nowhere but within the limit gives the duty of its
// strongest point. None for a target beyond the limit or for a curve
// without points.
std::optional<double> DutyForSlowdown(const SlowdownCurve& curve, double target);

// The duty of every factor: DutyForSlowdown(AimedSlowdown(curve, f)).
DutyTable DutiesForPositions(const SlowdownCurve& curve);

}  // namespace tardix
