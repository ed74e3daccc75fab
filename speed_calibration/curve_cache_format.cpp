// Writing and reading the calibration cache's text.
#include "speed_calibration/curve_cache_format.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "speed_calibration/curve_plausibility.h"
#include "speed_calibration/machine_limit.h"
#include "throttle/calibrated_cycle.h"

namespace tardix {
namespace {

// Turns the cached curves into "name: value" lines and back. The fields have no freedom of order:
// the reader walks them with one index in the order the writer puts them, and the first one out of
// place refuses the whole text. Free text goes through KeyLine when written and must be unchanged
// by it when read. A curve that reads well must still pass ImplausibleCurve, judged with the
// realtime reserve from the same text.
std::string Number(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // which fits easily in 64 characters. The fallback "nan" would be refused by ReadNumber.
  return error == std::errc() ? std::string(text, end) : "nan";
}

std::optional<double> ReadNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "1.5x" is refused. from_chars accepts "inf" and "nan",
  // hence the test for a finite value.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// No count of points is written: the reader takes "point" lines until a field of another name or
// the end.
void AppendCurve(std::string& text, const char* name, const SlowdownCurve& curve) {
  text += std::string("curve: ") + name + "\n";
  text += "limit: " + Number(curve.limit) + "\n";
  text += "reason: " + KeyLine(curve.limit_reason) + "\n";
  for (const SlowdownCurve::Point& point : curve.points) {
    text += "point: " + Number(point.duty) + " " + Number(point.slowdown) + "\n";
  }
}

// Splits "name: value" lines; false for a line without ": ".
bool SplitLines(std::string_view text, std::vector<std::pair<std::string_view, std::string_view>>& fields) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // the last line must be whole
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // The first ": " splits the line, so a value may hold another one. An empty value still
    // splits, because the blank after the colon is written with it.
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return false;
    fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  return true;
}

}  // namespace

// The order and the fixed words here are what ParseCurveCache compares with, so a change to either
// needs the same change there, and a new version line to turn older files away.
std::string FormatCurveCache(const CachedCurves& cached) {
  std::string text = std::string(kCurveCacheVersionLine) + "\n";
  text += "processor: " + KeyLine(cached.key.processor) + "\n";
  text += "processors: " + KeyLine(cached.key.processor_count) + "\n";
  text += "kernel: " + KeyLine(cached.key.kernel_release) + "\n";
  text += "scheduling: " + KeyLine(cached.key.scheduling) + "\n";
  text += "rt_runtime_us: " + KeyLine(cached.key.rt_runtime_us) + "\n";
  text += "rt_period_us: " + KeyLine(cached.key.rt_period_us) + "\n";
  text += "clock_mhz: " + (cached.clock_mhz ? Number(*cached.clock_mhz) : std::string("unknown")) + "\n";
  text += std::string("measured: ") + (cached.whole_range ? "whole range" : "around targets") + "\n";
  text += std::string("load: ") + (cached.load_realtime ? "realtime" : "normal scheduling") + "\n";
  AppendCurve(text, "one_thread", cached.curves.one_thread);
  AppendCurve(text, "every_processor", cached.curves.every_processor);
  return text;
}

std::optional<CachedCurves> ParseCurveCache(std::string_view text) {
  // The newline belongs to the comparison, so a version line ending in "21" does not pass for one
  // ending in "2".
  const std::string version = std::string(kCurveCacheVersionLine) + "\n";
  if (text.substr(0, version.size()) != version) return std::nullopt;
  text.remove_prefix(version.size());
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  if (!SplitLines(text, fields)) return std::nullopt;

  CachedCurves cached;
  std::string* const key_fields[] = {&cached.key.processor,  &cached.key.processor_count, &cached.key.kernel_release,
                                     &cached.key.scheduling, &cached.key.rt_runtime_us,   &cached.key.rt_period_us};
  const char* const key_names[] = {"processor", "processors", "kernel", "scheduling", "rt_runtime_us", "rt_period_us"};
  std::size_t at = 0;
  // key_names and key_fields are paired by index and must keep the same length and order.
  for (std::size_t index = 0; index < std::size(key_names); ++index, ++at) {
    if (at >= fields.size() || fields[at].first != key_names[index]) return std::nullopt;
    // Keys are written through KeyLine, so a value that KeyLine would alter did not come from
    // FormatCurveCache.
    if (KeyLine(fields[at].second) != fields[at].second) return std::nullopt;
    *key_fields[index] = std::string(fields[at].second);
  }
  if (at >= fields.size() || fields[at].first != "clock_mhz") return std::nullopt;
  if (fields[at].second != "unknown") {
    cached.clock_mhz = ReadNumber(fields[at].second);
    // "unknown" is the only way to leave the clock out; a 0 or a negative number refuses the file.
    if (!cached.clock_mhz || !(*cached.clock_mhz > 0)) return std::nullopt;
  }
  ++at;
  if (at >= fields.size() || fields[at].first != "measured") return std::nullopt;
  if (fields[at].second == "whole range") {
    cached.whole_range = true;
  } else if (fields[at].second != "around targets") {
    return std::nullopt;
  }
  ++at;
  if (at >= fields.size() || fields[at].first != "load") return std::nullopt;
  if (fields[at].second == "normal scheduling") {
    cached.load_realtime = false;
  } else if (fields[at].second != "realtime") {
    return std::nullopt;
  }
  ++at;
  for (const char* name : {"one_thread", "every_processor"}) {
    SlowdownCurve& curve = std::string_view(name) == "one_thread" ? cached.curves.one_thread
                                                                  : cached.curves.every_processor;
    // Makes sure the curve, limit and reason lines are all there before they are indexed: with 30
    // fields and `at` at 28, 31 > 30 refuses the text.
    if (at + 3 > fields.size() || fields[at].first != "curve" || fields[at].second != name) return std::nullopt;
    if (fields[at + 1].first != "limit" || fields[at + 2].first != "reason") return std::nullopt;
    const std::optional<double> limit = ReadNumber(fields[at + 1].second);
    if (!limit || KeyLine(fields[at + 2].second) != fields[at + 2].second) return std::nullopt;
    curve.limit = *limit;
    curve.limit_reason = std::string(fields[at + 2].second);
    at += 3;
    for (; at < fields.size() && fields[at].first == "point"; ++at) {
      // Tested before the point is added, so 64 points are accepted and the 65th refuses the file.
      if (curve.points.size() == kMostCachedPoints) return std::nullopt;
      const std::string_view value = fields[at].second;
      const std::size_t space = value.find(' ');
      if (space == std::string_view::npos) return std::nullopt;
      const std::optional<double> duty = ReadNumber(value.substr(0, space));
      const std::optional<double> slowdown = ReadNumber(value.substr(space + 1));
      if (!duty || !slowdown) return std::nullopt;
      curve.points.push_back({*duty, *slowdown});
    }
    // The reserve comes from the key in the text, not from the running machine, so a curve is
    // judged by the conditions it was measured under.
    if (ImplausibleCurve(curve, CurveRoom{kHighestDuty, ReservedShare(ReserveOfText(cached.key.rt_runtime_us, cached.key.rt_period_us)), kMostCachedPoints})) {
      return std::nullopt;
    }
  }
  // Anything left after the second curve, such as a repeated field, refuses the text.
  if (at != fields.size()) return std::nullopt;
  return cached;
}

}  // namespace tardix
