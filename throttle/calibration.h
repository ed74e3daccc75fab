// How many busy-loop steps make one factor point, from the performance
// counter's rate.
#pragma once

#include <cstdint>

namespace tardix {

inline constexpr int32_t kDefaultBaseCount = 50000;
// The counter rate at which a point is kDefaultBaseCount steps.
inline constexpr int64_t kReferenceFrequency = 1'193'182;
// Rates at or below this (half the reference, as a single-precision value)
// keep the default.
inline constexpr float kCalibrationThreshold = 596591.0f;

// Busy-loop steps per factor point for a counter of `frequency` counts per
// second (0: no counter). Above the threshold the count is proportional to
// the rate: (50000 × f) × (1 / 1,193,182) in extended precision, rounded to
// the nearest integer with halves to even. Rates so high that the count
// would not fit in 32 bits (about 51 GHz) give the largest 32-bit count.
int32_t CalibrateBaseCount(int64_t frequency);

}  // namespace tardix
