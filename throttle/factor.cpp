// Strict factor reading.
#include "throttle/factor.h"

#include <charconv>

namespace tardix {

std::optional<int32_t> StrictFactor(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Digits only, so from_chars sees no sign; a long run of digits is out of
  // range and reported as such.
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kMinimumFactor || value > kMaximumFactor) return std::nullopt;
  return value;
}

}  // namespace tardix
