// Virtual speed and speed texts.
#include "throttle/speed_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tardix {

double VirtualSpeedMhz(double real_mhz, int32_t position) {
  const long double real = real_mhz;
  return static_cast<double>(real - (static_cast<long double>(position) * real) * 0.01L);
}

ShownSpeed FactorSpeed(double real_mhz, int32_t factor) { return {VirtualSpeedMhz(real_mhz, factor), false}; }

namespace {

// Adds one unit at the last digit of `digits` (decimal digits only), carrying
// to the left; returns true when a new leading digit was needed.
bool IncrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

}  // namespace

std::string FixedTwoDecimals(double value, std::string_view decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // 18 significant digits, d.ddddddddddddddddde±x, from the exact binary
  // value rounded to nearest. to_chars writes '.' whatever the C library's
  // LC_NUMERIC says; printf would write a German user's ',' here.
  char scientific[64];
  const std::to_chars_result written = std::to_chars(
      scientific, scientific + sizeof scientific - 1, std::fabs(value), std::chars_format::scientific, 17);
  *written.ptr = '\0';
  std::string mantissa;  // the 18 digits
  const char* cursor = scientific;
  for (; *cursor != 'e'; ++cursor) {
    if (*cursor >= '0' && *cursor <= '9') mantissa.push_back(*cursor);
  }
  const int exponent = std::atoi(cursor + 1);

  // Place the digits around the decimal point: the number is
  // 0.mantissa × 10^(exponent + 1). The third decimal decides the rounding:
  // 5 or more means the rest is at least half a unit of the second.
  const int integer_digits = exponent + 1;
  std::string integer_part;
  std::string fraction;  // all decimals
  if (integer_digits <= 0) {
    integer_part = "0";
    fraction = std::string(static_cast<size_t>(-integer_digits), '0') + mantissa;
  } else if (integer_digits >= static_cast<int>(mantissa.size())) {
    integer_part = mantissa + std::string(static_cast<size_t>(integer_digits) - mantissa.size(), '0');
  } else {
    integer_part = mantissa.substr(0, static_cast<size_t>(integer_digits));
    fraction = mantissa.substr(static_cast<size_t>(integer_digits));
  }
  fraction.resize(std::max<size_t>(fraction.size(), 3), '0');
  const bool round_up = fraction[2] >= '5';  // halves away from zero
  std::string kept = integer_part + fraction.substr(0, 2);
  if (round_up) IncrementDigits(kept);

  std::string text;
  if (value < 0) text.push_back('-');
  text.append(kept, 0, kept.size() - 2);
  text.append(decimal_separator);
  text.append(kept, kept.size() - 2, 2);
  return text;
}

double ShownTwoDecimals(double value) {
  const std::string text = FixedTwoDecimals(value, ".");
  double shown = value;
  if (std::isfinite(value)) std::from_chars(text.data(), text.data() + text.size(), shown);
  return shown;
}

std::string FormatSpeed(std::string_view pattern, double value, std::string_view decimal_separator) {
  std::string text(pattern);
  const size_t at = text.find("%f");
  if (at != std::string::npos) text.replace(at, 2, FixedTwoDecimals(value, decimal_separator));
  return text;
}

}  // namespace tardix
