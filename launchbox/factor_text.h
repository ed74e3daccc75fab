// A slow-down factor as the decimal text the launch list stores, and the
// lenient conversion back that launching and the properties dialog use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tardix {

// Decimal digits, a leading minus when negative; no blanks, zeros or plus.
std::string FactorToText(int32_t factor);

// Never fails. Skips leading spaces, takes one '-' or '+' or, in place of
// a sign, '$' for hexadecimal digits, then digits up to the first other
// character. Only a text read to its end keeps its minus sign; one that
// stops early gives the digits before the stop, unsigned. No digit gives 0.
// Digits worth more than 32 bits give the nearest bound, INT32_MAX or
// (with a minus, read to the end) INT32_MIN.
int32_t TextToFactor(std::string_view text);

}  // namespace tardix
