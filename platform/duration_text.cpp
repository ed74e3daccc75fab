// Spans of time as text. Portable: plain arithmetic.
#include "platform/duration_text.h"

namespace tardix::platform {

std::string SecondsText(std::chrono::steady_clock::duration span) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(span).count() / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace tardix::platform
