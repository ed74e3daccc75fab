// A slow-down factor as the decimal text the launch list stores, and the
// lenient conversion back that launching and the properties dialog use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tardix {

// FactorToText: a factor as the launch list stores it. Decimal digits, a
// leading minus when negative; no blanks, zeros or plus.
std::string FactorToText(int32_t factor);

// TextToFactor: a stored factor text back to a number, leniently.
// Never fails. Skips leading spaces, takes one '-' or '+' or, in place of
// a sign, '$' for hexadecimal digits, then digits up to the first other
// character. Only a text read to its end keeps its minus sign; one that
// stops early gives the digits before the stop, unsigned. No digit gives 0.
// Digits worth more than 32 bits give the nearest bound, INT32_MAX or
// (with a minus, read to the end) INT32_MIN.
//
// The sign rule is odd on purpose: "-5" gives -5 (launched at 0) but "-5x"
// gives 5 (launched at 5). It is the rule launch list files have always
// been read by, a conversion whose error the caller ignored and which then
// answered the digits read so far before the sign was applied. Changing it
// would launch an entry of an existing file at another factor.
int32_t TextToFactor(std::string_view text);

}  // namespace tardix
