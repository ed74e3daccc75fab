// Reading TARDIX_TEST_CLOCK_HZ's text.
#include "cpu_id/test_clock_setting.h"

namespace tardix {
namespace {

// Turns the variable's text into either a clock or a one-line complaint. The parser only accepts
// or refuses; the complaint is composed afterwards from the original text, shortened and made
// printable.
constexpr std::size_t kLongestShownText = 40;

// The text as the complaint shows it: cut short, anything unprintable as '?'.
std::string Shown(std::string_view text) {
  std::string shown;
  // Bytes from 0x80 up become '?' whether char is signed or not.
  for (const char c : text.substr(0, kLongestShownText)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > kLongestShownText) shown += "...";
  return shown;
}

std::optional<int64_t> ClockHz(std::string_view text) {
  if (text.empty() || text.front() == '0') return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value is at most 100,000,000,000 before the next multiplication,
    // which therefore stays near 10^12, far inside int64_t.
    if (value > kHighestTestClockHz) return std::nullopt;  // stops before any overflow
  }
  if (value < kLowestTestClockHz) return std::nullopt;
  return value;
}

}  // namespace

TestClockSetting ReadTestClockSetting(const char* text) {
  TestClockSetting setting;
  if (text == nullptr) return setting;
  setting.clock_hz = ClockHz(text);
  if (!setting.clock_hz) {
    setting.complaint = std::string("tardix: ") + kTestClockVariable + "=\"" + Shown(text) +
                        "\" ignored: expected a whole number of Hz from " + std::to_string(kLowestTestClockHz) +
                        " to " + std::to_string(kHighestTestClockHz) + "; the clock is measured";
  }
  return setting;
}

}  // namespace tardix
