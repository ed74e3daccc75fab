// The calibration cache's text: a version line, the key, the processor's
// measured clock, what was measured, then both curves.
// Numbers are written and read without the locale (std::to_chars), so a
// cache written under one locale reads under any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "speed_calibration/curve_cache_key.h"
#include "speed_calibration/curve_source.h"

namespace tardix {

inline constexpr char kCurveCacheVersionLine[] = "tardix calibrated speed cache 2";
// More points than a calibration ever measures: a file with more is not ours.
inline constexpr std::size_t kMostCachedPoints = 64;

struct CachedCurves {
  CurveCacheKey key;
  // The processor's clock in MHz as measured on this machine (TCPUID),
  // for --speed; none until a run has measured it.
  std::optional<double> clock_mhz;
  // Both curves measured at every duty of the range; false when only the
  // one-thread curve around the targets of tardix-run was.
  bool whole_range = false;
  // Whether the load ran at a realtime priority while it was measured.
  bool load_realtime = true;
  CalibratedCurves curves;
};

std::string FormatCurveCache(const CachedCurves& cached);

// None for anything that is not a whole cache of this version: another
// version line, a missing or repeated field, a key or reason that is not
// one clean line (KeyLine), a number that does not read or is not finite,
// a clock not above 0, a curve that is not plausible (ImplausibleCurve:
// so a damaged or edited file is never believed).
std::optional<CachedCurves> ParseCurveCache(std::string_view text);

}  // namespace tardix
