// Fuzz target for the factor texts. TextToFactor must agree on every input
// with the reference below, written from the rules without looking at the
// code: skip spaces; one '-', '+' or, instead of a sign, '$' for hex digits;
// digits up to the first other character; only a text read to its end keeps
// its minus; no digit gives 0; values past 32 bits give INT32_MAX, or
// INT32_MIN with a minus on a text read to its end. FactorToText must write
// plain decimal that TextToFactor reads back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "launchbox/factor_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace tardix::fuzz {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned HexValue(char c) {
  if (IsDecimalDigit(c)) return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

int32_t ReferenceTextToFactor(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;  // empty, or blanks only

  bool minus = false;
  bool hex = false;
  if (text[at] == '-' || text[at] == '+' || text[at] == '$') {
    minus = text[at] == '-';
    hex = text[at] == '$';
    ++at;
  }
  std::string digits;  // the digits read, without leading zeros
  for (; at < text.size() && (hex ? IsHexDigit(text[at]) : IsDecimalDigit(text[at])); ++at) {
    if (digits.empty() && text[at] == '0') continue;
    digits.push_back(text[at]);
  }
  const bool read_to_end = at == text.size();

  // Up to 10 decimal or 8 hex digits fit in 64 bits exactly; more are past
  // 2^32 for sure.
  const std::size_t fits = hex ? 8 : 10;
  if (digits.size() > fits) return read_to_end && minus ? kMin : kMax;
  uint64_t value = 0;
  for (const char c : digits) value = value * (hex ? 16 : 10) + HexValue(c);

  if (read_to_end && minus) {
    return value >= uint64_t{1} << 31 ? kMin : -static_cast<int32_t>(value);
  }
  return value > static_cast<uint64_t>(kMax) ? kMax : static_cast<int32_t>(value);
}

// Plain decimal of `factor`, digits written from the right.
std::string ReferenceFactorText(int32_t factor) {
  int64_t magnitude = factor < 0 ? -int64_t{factor} : int64_t{factor};
  std::string reversed;
  do {
    reversed.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (factor < 0) reversed.push_back('-');
  return std::string(reversed.rbegin(), reversed.rend());
}

void CheckTextToFactor(std::string_view text) {
  const int32_t got = TextToFactor(text);
  const int32_t expected = ReferenceTextToFactor(text);
  if (got != expected) {
    Fail("TextToFactor agrees with the reference", std::to_string(got), std::to_string(expected));
  }
}

void CheckFactorToText(int32_t factor) {
  const std::string text = FactorToText(factor);
  Require(text == ReferenceFactorText(factor), "FactorToText writes plain decimal", text,
          ReferenceFactorText(factor));
  Require(TextToFactor(text) == factor, "TextToFactor reads FactorToText back", text);
}

}  // namespace
}  // namespace tardix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tardix::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckTextToFactor(text);

  // The first four bytes as a factor, and the factor the text gives: both
  // must survive a trip through their text.
  int32_t factor = 0;
  std::memcpy(&factor, data, size < sizeof factor ? size : sizeof factor);
  CheckFactorToText(factor);
  CheckFactorToText(tardix::TextToFactor(text));
  return 0;
}
