// The calibration cache's text: a version line, the key, then both curves.
// Numbers are written and read without the locale (std::to_chars), so a
// cache written under one locale reads under any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "speed_calibration/curve_cache_key.h"
#include "speed_calibration/curve_source.h"

namespace tardix {

inline constexpr char kCurveCacheVersionLine[] = "tardix calibrated speed cache 1";
// More points than a calibration ever measures: a file with more is not ours.
inline constexpr std::size_t kMostCachedPoints = 64;

struct CachedCurves {
  CurveCacheKey key;
  // The target the curves were bisected to; none when they cover the
  // whole range.
  std::optional<double> around;
  CalibratedCurves curves;
};

std::string FormatCurveCache(const CachedCurves& cached);

// None for anything that is not a whole cache of this version: another
// version line, a missing or repeated field, a key or reason that is not
// one clean line (KeyLine), a number that does not read or is not finite,
// a target not above 1, a duty outside 0 .. 1 or not ascending, a
// slow-down not above 0, a limit below 1, a curve without points, too many
// points.
std::optional<CachedCurves> ParseCurveCache(std::string_view text);

}  // namespace tardix
