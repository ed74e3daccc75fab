// Fuzz target for the speed text. FixedTwoDecimals must agree on every
// finite double with an exact decimal reference: the double is expanded
// exactly (it is m × 2^e, so m × 5^-e digits with -e decimals when e < 0),
// rounded to 18 significant digits to nearest with ties to even, then to two
// decimals with halves away from zero. The code under test gets its 18
// digits from the C library's "%.17e", so this checks one against the other.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/big_decimal.h"
#include "tests/fuzz/fuzz_check.h"
#include "throttle/speed_text.h"

namespace tardix::fuzz {
namespace {

constexpr std::size_t kSignificantDigits = 18;

// Adds one at the last digit of a string of decimal digits, carrying left.
void AddOneAtLastDigit(std::string& digits) {
  std::size_t at = digits.size();
  while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
  if (at == 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[at - 1];
  }
}

// |value| as digits × 10^exponent, exactly.
struct Decimal {
  std::string digits;  // no leading zero; "0" for zero
  int exponent = 0;
};

Decimal ExactDecimal(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int binary_exponent = -1074;  // subnormals: m × 2^-1074
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    binary_exponent = biased - 1075;
  }
  BigDecimal number(mantissa);
  if (binary_exponent >= 0) {
    number.MultiplyByPowerOf(2, binary_exponent);
    return {number.ToString(), 0};
  }
  // m / 2^k = m × 5^k / 10^k.
  number.MultiplyByPowerOf(5, -binary_exponent);
  return {number.ToString(), binary_exponent};
}

// Nearest number of at most 18 significant digits, ties to the even one.
Decimal ToSignificantDigits(Decimal exact) {
  if (exact.digits.size() <= kSignificantDigits) return exact;
  const std::string rest = exact.digits.substr(kSignificantDigits);
  Decimal kept{exact.digits.substr(0, kSignificantDigits),
               exact.exponent + static_cast<int>(rest.size())};
  bool up = rest[0] > '5';
  if (rest[0] == '5') {
    const bool above_half = rest.find_first_not_of('0', 1) != std::string::npos;
    const bool odd = (kept.digits.back() - '0') % 2 == 1;
    up = above_half || odd;
  }
  if (up) AddOneAtLastDigit(kept.digits);
  return kept;
}

// Whole hundredths of a non-negative decimal, halves away from zero.
std::string ToHundredths(const Decimal& number) {
  const int shift = number.exponent + 2;  // number × 100 = digits × 10^shift
  if (shift >= 0) return number.digits + std::string(static_cast<std::size_t>(shift), '0');
  const std::size_t dropped = static_cast<std::size_t>(-shift);
  std::string digits = number.digits;
  if (digits.size() < dropped + 1) digits.insert(0, dropped + 1 - digits.size(), '0');
  std::string hundredths = digits.substr(0, digits.size() - dropped);
  if (digits[digits.size() - dropped] >= '5') AddOneAtLastDigit(hundredths);
  return hundredths;
}

std::string ReferenceFixedTwoDecimals(double value, std::string_view separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  std::string hundredths = ToHundredths(ToSignificantDigits(ExactDecimal(value)));
  const std::size_t first = hundredths.find_first_not_of('0');
  hundredths.erase(0, first == std::string::npos ? hundredths.size() : first);
  if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');
  std::string text = value < 0 ? "-" : "";
  text += hundredths.substr(0, hundredths.size() - 2);
  text += separator;
  text += hundredths.substr(hundredths.size() - 2);
  return text;
}

void Check(double value) {
  for (const std::string_view separator : {".", ","}) {
    const std::string got = FixedTwoDecimals(value, separator);
    const std::string expected = ReferenceFixedTwoDecimals(value, separator);
    Require(got == expected, "FixedTwoDecimals agrees with the exact reference", got, expected);
  }
  const std::string text = FormatSpeed("Real CPU speed: %f Mhz", value, ".");
  Require(text == "Real CPU speed: " + FixedTwoDecimals(value, ".") + " Mhz",
          "FormatSpeed puts the text in place of %f", text);
}

uint64_t Word(const uint8_t* data, size_t size) {
  uint64_t word = 0;
  std::memcpy(&word, data, size < sizeof word ? size : sizeof word);
  return word;
}

// The first byte picks how the rest becomes a double, so that the near-half
// values that matter are not left to chance among 2^64 bit patterns.
double ValueFrom(const uint8_t* data, size_t size) {
  const uint8_t mode = data[0];
  ++data;
  --size;
  const uint64_t word = Word(data, size);
  switch (mode % 4) {
    case 0: {  // any bit pattern
      double value = 0;
      std::memcpy(&value, &word, sizeof value);
      return value;
    }
    case 1:  // a decimal (or hex-float) text, as strtod reads it
      return std::strtod(std::string(reinterpret_cast<const char*>(data), size).c_str(), nullptr);
    case 2:  // thousandths: the nearest doubles to x.xx5
      return static_cast<double>(static_cast<int64_t>(word)) / 1000.0;
    default: {  // 53-bit values scaled to where the 18th digit meets the 2nd decimal
      const int64_t mantissa = static_cast<int64_t>(word << 11) >> 11;
      const int scale = static_cast<int>(mode >> 2) - 50;  // 2^-50 to 2^13
      return std::ldexp(static_cast<double>(mantissa), scale);
    }
  }
}

}  // namespace
}  // namespace tardix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tardix::fuzz::Check(tardix::fuzz::ValueFrom(data, size));
  return 0;
}
