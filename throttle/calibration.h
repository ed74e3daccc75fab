// How many busy-loop steps make one factor point, from the performance
// counter's rate.
#pragma once

#include <cstdint>

namespace tardix {

// The load was tuned at 50000 busy steps per factor point on a machine
// whose performance counter ran at kReferenceFrequency.
inline constexpr int32_t kDefaultBaseCount = 50000;
// 1,193,182 Hz is the rate of the PC's programmable interval timer (the
// 8253/8254 chip's 1.193182 MHz clock), the rate the performance counter
// had on the PCs the load was first tuned on. A faster counter usually
// meant a newer, faster machine, so the steps per point scale with the
// counter's rate as a rough stand-in for the processor's speed; the cost of
// a step is never measured. Deliberately kept so that a given counter rate
// gives the load it always gave: this program's counter runs at a fixed
// 10 MHz (platform/clock.h), which makes 419,048 steps a point.
inline constexpr int64_t kReferenceFrequency = 1'193'182;
// Rates at or below this keep the default: half the reference, written as a
// single-precision constant as it always was. 596591 is exact in single
// precision, so the comparison with the exact integer rate is exact too;
// the type only records where the value came from. A rate just above it
// scales to about half the default, a deliberate jump kept as it was.
inline constexpr float kCalibrationThreshold = 596591.0f;

// BaseCount: busy-loop steps per factor point for a counter of `frequency`
// counts per second (0: no counter). Above the threshold the count is
// proportional to the rate: (50000 × f) × (1 / 1,193,182) in extended
// precision, rounded to the nearest integer with halves to even. The order
// of the operations and the precision are deliberate: they give the same
// count, to the last step, as the program always computed (with x87
// extended arithmetic). Rates so high that the count would not fit in 32
// bits (about 51 GHz) give the largest 32-bit count.
int32_t CalibrateBaseCount(int64_t frequency);

}  // namespace tardix
