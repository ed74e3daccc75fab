// The line --verbose prints: what the run got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/calibrated_target.h"

namespace tardix::run {

// "tardix-run: SCHEDULING, factor F, N processors loaded", the only prefix:
// SCHEDULING is LoadScheduling::summary, which carries none.
std::string VerboseLine(const std::string& scheduling, int32_t factor, std::size_t processors);

// With --slower or --speed: "tardix-run: SCHEDULING, target 3x slower,
// duty 61.9 %, calibration measured 2.97x slower at duty 61.5 %, N
// processors loaded"; for a target of 1, "..., target 1x slower: no load".
std::string CalibratedVerboseLine(const std::string& scheduling, const CalibratedTarget& target,
                                  const DutyChoice& choice, std::size_t processors);

}  // namespace tardix::run
