// The speeds the window shows: the virtual speed a factor leaves, and the
// "%f" text of a speed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tardix {

// VirtualSpeedMhz: the speed the window shows for a factor. (100 - position)
// percent of `real_mhz`: real - (position × real) × 0.01,
// in extended precision, rounded once to a double. Deliberately in that
// order and precision (see cpu_id/cpu_id_clock.cpp): the shown hundredth of
// a virtual speed stays what the program always showed. With doubles at
// each step, 0.125 MHz at position 32 would show "0.08" instead of "0.09".
double VirtualSpeedMhz(double real_mhz, int32_t position);

// The speed the window and the desktop's texts show for a track-bar
// position: the factor's own (VirtualSpeedMhz), or in calibrated mode the
// speed the calibrated load aims at, which the texts then call "calibrated".
struct ShownSpeed {
  double mhz = 0;
  bool calibrated = false;
};

// The factor's own speed of `real_mhz`, not calibrated. The calibrated one
// is CalibratedSpeedOption::SpeedFor's (app/calibrated_speed_option.h).
ShownSpeed FactorSpeed(double real_mhz, int32_t factor);

// `value` in fixed-point notation with exactly two decimals and at least one
// digit before the separator, no thousands separator, a leading '-' for
// negative values. The value is first reduced to 18 significant decimal
// digits (to nearest), then rounded to two decimals with halves away from
// zero, so 0.125 gives "0.13". Infinities and NaN give "INF", "-INF", "NAN".
// The two roundings are deliberate: it is how the program has always
// written its speeds (an 18-digit decimal of the value, then rounded for
// display). They differ from one rounding only for values with more than
// 18 digits: 1e15 + 0.125 shows "1000000000000000.12", not ".13", because
// its 18th digit is rounded (to even) first.
std::string FixedTwoDecimals(double value, std::string_view decimal_separator);

// The figure FixedTwoDecimals shows for `value`, as a number: the speed a
// reader of the window takes it to be. Infinities and NaN stay as they are.
double ShownTwoDecimals(double value);

// `pattern` with its first "%f" replaced by FixedTwoDecimals(value).
std::string FormatSpeed(std::string_view pattern, double value, std::string_view decimal_separator);

}  // namespace tardix
