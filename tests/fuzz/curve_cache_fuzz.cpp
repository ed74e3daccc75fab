// Fuzz target for the calibration cache's text. ParseCurveCache must take
// any bytes without failing, and whatever it accepts must come back
// unchanged through FormatCurveCache: the same key, clock and curves, to
// the last bit of every number.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "speed_calibration/curve_cache_format.h"
#include "tests/fuzz/fuzz_check.h"

namespace tardix::fuzz {
namespace {

// Compares bytes, not values: a NaN matches an identical NaN, which == would deny, and 0.0 differs
// from -0.0, which == would call equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameCurve(const SlowdownCurve& a, const SlowdownCurve& b) {
  // The sizes must be compared first, since the loop below indexes both vectors up to a's size:
  // with 3 points against 2, index 2 would read past the end of b.
  if (a.points.size() != b.points.size() || !SameBits(a.limit, b.limit) || a.limit_reason != b.limit_reason) {
    return false;
  }
  for (std::size_t index = 0; index < a.points.size(); ++index) {
    if (!SameBits(a.points[index].duty, b.points[index].duty) ||
        !SameBits(a.points[index].slowdown, b.points[index].slowdown)) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace tardix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tardix;
  using namespace tardix::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<CachedCurves> parsed = ParseCurveCache(text);
  // Refusing the input is a valid outcome; only accepted text has a round trip to check.
  if (!parsed) return 0;
  const std::string written = FormatCurveCache(*parsed);
  const std::optional<CachedCurves> again = ParseCurveCache(written);
  // Has to come before the checks below, which all dereference again.
  Require(again.has_value(), "an accepted cache, written again, reads back", written);
  Require(again->key == parsed->key, "the key survives", written);
  Require(again->whole_range == parsed->whole_range, "what was measured survives", written);
  Require(again->load_realtime == parsed->load_realtime, "the load's scheduling survives", written);
  // The presence test guards the dereferences: with no clock on either side the || stops before
  // touching them.
  Require(again->clock_mhz.has_value() == parsed->clock_mhz.has_value() &&
              (!parsed->clock_mhz || SameBits(*again->clock_mhz, *parsed->clock_mhz)),
          "the clock survives", written);
  Require(SameCurve(again->curves.one_thread, parsed->curves.one_thread), "the one-thread curve survives", written);
  Require(SameCurve(again->curves.every_processor, parsed->curves.every_processor),
          "the every-processor curve survives", written);
  // Compared with the first written text, not the input, so accepted input need not be in the
  // writer's own form.
  Require(FormatCurveCache(*again) == written, "writing is stable", FormatCurveCache(*again), written);
  return 0;
}
