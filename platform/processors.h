// The processors this process may run on.
#pragma once

#include <vector>

namespace tardix::platform {

// Numbers of the processors in the process's affinity set
// (sched_getaffinity(2)), in ascending order; never empty.
std::vector<int> AllowedProcessors();

}  // namespace tardix::platform
