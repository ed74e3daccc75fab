// Tests of reading TARDIX_TEST_CLOCK_HZ's text: which texts give a clock,
// and the line about those refused.
#include <cstdint>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "cpu_id/test_clock_setting.h"

namespace tardix {
namespace {

// Gives texts to ReadTestClockSetting and checks that each yields either a clock with an empty
// complaint or no clock with a line saying why. An expected std::nullopt marks a text that must be
// refused. A null pointer, meaning the variable is not set, is the one input that yields neither.
struct SettingCase {
  const char* text;
  std::optional<int64_t> clock_hz;
};

// The quotes make leading and trailing blanks visible, which are the whole point of some rows.
void PrintTo(const SettingCase& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class TestClockText : public ::testing::TestWithParam<SettingCase> {};

TEST_P(TestClockText, GivesTheClockOrIsRefusedWithALine) {
  const SettingCase& c = GetParam();
  const TestClockSetting setting = ReadTestClockSetting(c.text);
  EXPECT_EQ(setting.clock_hz, c.clock_hz);
  if (c.clock_hz) {
    EXPECT_EQ(setting.complaint, "");
  } else {
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. The refused text that follows varies by row, hence the separate search for the ending.
    EXPECT_EQ(setting.complaint.rfind("tardix: TARDIX_TEST_CLOCK_HZ=\"", 0), 0u) << setting.complaint;
    EXPECT_NE(setting.complaint.find("ignored: expected a whole number of Hz from 1000000 to 100000000000; "
                                     "the clock is measured"),
              std::string::npos)
        << setting.complaint;
  }
}

// Both limits are inclusive: 1000000 passes and 999999 does not. Form counts as well as size:
// 0x8f0d1800 equals 2400000000, yet only plain decimal digits without sign, blank or leading zero
// are taken.
INSTANTIATE_TEST_SUITE_P(
    Texts, TestClockText,
    ::testing::Values(SettingCase{"1000000", 1'000'000}, SettingCase{"2400000000", 2'400'000'000},
                      SettingCase{"1000105000", 1'000'105'000}, SettingCase{"100000000000", 100'000'000'000},
                      SettingCase{"", std::nullopt}, SettingCase{"0", std::nullopt},
                      SettingCase{"999999", std::nullopt}, SettingCase{"100000000001", std::nullopt},
                      SettingCase{"99999999999999999999999", std::nullopt}, SettingCase{"-2400000000", std::nullopt},
                      SettingCase{"+2400000000", std::nullopt}, SettingCase{" 2400000000", std::nullopt},
                      SettingCase{"2400000000 ", std::nullopt}, SettingCase{"02400000000", std::nullopt},
                      SettingCase{"2.4e9", std::nullopt}, SettingCase{"2400000000.0", std::nullopt},
                      SettingCase{"2400MHz", std::nullopt}, SettingCase{"0x8f0d1800", std::nullopt},
                      SettingCase{"2,400,000,000", std::nullopt}, SettingCase{"2400000000\n", std::nullopt}));

// Differs from the empty text above, which is refused with a line.
TEST(TestClockSetting, NotSetGivesNeitherClockNorLine) {
  const TestClockSetting setting = ReadTestClockSetting(nullptr);
  EXPECT_EQ(setting.clock_hz, std::nullopt);
  EXPECT_EQ(setting.complaint, "");
}

TEST(TestClockSetting, TheLineShowsTheTextCutShortAndPrintable) {
  // The tab comes out as '?', so the complaint stays on one line.
  EXPECT_EQ(ReadTestClockSetting("fast\tclock").complaint,
            "tardix: TARDIX_TEST_CLOCK_HZ=\"fast?clock\" ignored: expected a whole number of Hz from 1000000 to "
            "100000000000; the clock is measured");
  // Of 60 characters the first 40 are shown, and "..." marks the cut.
  const std::string long_text(60, '7');
  EXPECT_NE(ReadTestClockSetting(long_text.c_str()).complaint.find("=\"" + std::string(40, '7') + "...\" ignored"),
            std::string::npos);
}

}  // namespace
}  // namespace tardix
