// The line --verbose prints: what the run got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tardix::run {

// "tardix-run: SCHEDULING, factor F, N processors loaded", the only prefix:
// SCHEDULING is LoadScheduling::summary, which carries none.
std::string VerboseLine(const std::string& scheduling, int32_t factor, std::size_t processors);

}  // namespace tardix::run
