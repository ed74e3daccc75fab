// The texts of the window's mode.
#include "app/calibrated_mode_text.h"

#include <algorithm>
#include <charconv>

namespace tardix {
namespace {

// "10.0×": a slow-down with one decimal, whatever the C library's locale.
std::string Times(double slowdown, const std::string& decimal_point) {
  char digits[32];
  // A figure too long for the 32 characters makes to_chars report an error, and the text becomes
  // "?×" rather than cut-off digits.
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, slowdown, std::chars_format::fixed, 1);
  std::string text = error == std::errc() ? std::string(digits, end) : std::string("?");
  if (const size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimal_point);
  return text + "\u00d7";
}

}  // namespace

CalibratedModeText DescribeCalibratedMode(const SlowdownCurve* curve, int32_t position,
                                          const std::string& decimal_point) {
  if (curve == nullptr) return {};
  const double asked = PositionSlowdown(position);
  // A limit below 1 would mean a speed-up, so 0.8 counts as 1.0.
  const double limit = std::max(curve->limit, 1.0);
  // Negated so that a NaN on either side falls into the plain text too. Asking for exactly the
  // limit is still within it: 10.0 asked with a limit of 10.0 gives "Calibrated Speed", 10.5 gives
  // the limit's text.
  if (!(asked > limit)) {
    return {"Calibrated Speed",
            "Calibrated Speed: the virtual speed is what a program of one thread gets, as measured on this "
            "machine; the track bar asks for " +
                Times(asked, decimal_point) + " slower"};
  }
  std::string tip = "Calibrated Speed: the track bar asks for " + Times(asked, decimal_point) + " slower, more than this " +
                    "machine's limit of " + Times(limit, decimal_point);
  // The reason is optional; without one the sentence runs straight on from the figure.
  if (!curve->limit_reason.empty()) tip += " (" + curve->limit_reason + ")";
  tip += "; the load aims at the limit, and the virtual speed shown is the limit's";
  return {"Calibrated Speed: at this machine's limit, " + Times(limit, decimal_point), tip};
}

}  // namespace tardix
