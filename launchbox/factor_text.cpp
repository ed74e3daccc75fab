// Factor <-> text conversions of the launch list.
#include "launchbox/factor_text.h"

#include <limits>

namespace tardix {
namespace {

// Value of `c` as a digit of `base` (10 or 16), or -1.
int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::string FactorToText(int32_t factor) { return std::to_string(factor); }

int32_t TextToFactor(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;

  bool negative = false;
  int base = 10;
  if (at < text.size()) {
    switch (text[at]) {
      case '-': negative = true; ++at; break;
      case '+': ++at; break;
      case '$': base = 16; ++at; break;
      default: break;
    }
  }

  // Accumulate in 64 bits, held at 2^31 so that it cannot overflow and still
  // tells INT32_MIN (exactly 2^31 negated) from anything larger.
  constexpr int64_t kCap = int64_t{1} << 31;
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) break;
    value = value * base + digit;
    if (value > kCap) value = kCap;
  }

  const bool read_to_end = at == text.size();
  if (read_to_end && negative) return static_cast<int32_t>(-value);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace tardix
