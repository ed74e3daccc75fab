// BaseCount calibration.
#include "throttle/calibration.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace tardix {

int32_t CalibrateBaseCount(int64_t frequency) {
  // The exact integer rate against the single-precision threshold: both
  // convert exactly to long double, and equality does not scale.
  if (static_cast<long double>(frequency) <= static_cast<long double>(kCalibrationThreshold)) {
    return kDefaultBaseCount;
  }
  constexpr long double kReciprocal = 1.0L / static_cast<long double>(kReferenceFrequency);
  const long double scaled = (static_cast<long double>(kDefaultBaseCount) * static_cast<long double>(frequency)) * kReciprocal;
  // nearbyintl rounds in the current mode, which is to nearest, ties to even.
  const long double rounded = std::nearbyintl(scaled);
  if (rounded >= static_cast<long double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(rounded);
}

}  // namespace tardix
