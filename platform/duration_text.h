// A span of time as the program's message lines say it.
#pragma once

#include <chrono>
#include <string>

namespace tardix::platform {

// Whole seconds and tenths, cut (not rounded) to the tenth: "1.0 s" for
// 1.04 s, "0.9 s" for 999 ms.
std::string SecondsText(std::chrono::steady_clock::duration span);

}  // namespace tardix::platform
