// The virtual speed and the fixed two-decimal speed text.
#include "throttle/speed_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "tests/support/compiled_locale.h"

namespace tardix {
namespace {

struct VirtualRow {
  const char* shows;
  double real;
  int32_t position;
  const char* text;
};

class VirtualSpeedText : public testing::TestWithParam<VirtualRow> {};

TEST_P(VirtualSpeedText, ShowsHundredMinusFactorPercentWithTwoDecimals) {
  const VirtualRow& row = GetParam();
  EXPECT_EQ(FixedTwoDecimals(VirtualSpeedMhz(row.real, row.position), "."), row.text) << row.shows;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VirtualSpeedText,
    testing::Values(VirtualRow{"unknown speed shows zero", 0.0, 50, "0.00"},
                    VirtualRow{"unknown speed at 98", 0.0, 98, "0.00"},
                    VirtualRow{"position 0 is the real speed", 2893.4375, 0, "2893.44"},
                    VirtualRow{"half of 500", 500.0, 50, "250.00"},
                    VirtualRow{"an exact 0.125 rounds away from zero", 6.25, 98, "0.13"},
                    VirtualRow{"98 leaves two percent", 3000.0, 98, "60.00"},
                    VirtualRow{"a negative measured speed stays negative", -100.0, 10, "-90.00"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

struct TextRow {
  const char* shows;
  double value;
  const char* text;
};

class SpeedText : public testing::TestWithParam<TextRow> {};

TEST_P(SpeedText, FixedTwoDecimals) {
  EXPECT_EQ(FixedTwoDecimals(GetParam().value, "."), GetParam().text) << GetParam().shows;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpeedText,
    testing::Values(
        TextRow{"zero", 0.0, "0.00"},
        TextRow{"negative zero is not negative", -0.0, "0.00"},
        TextRow{"a small negative keeps its sign", -0.001, "-0.00"},
        TextRow{"halves away from zero, negative", -0.125, "-0.13"},
        TextRow{"2.675 is just below the half as a double", 2.675, "2.67"},
        TextRow{"1.005 is just below the half as a double", 1.005, "1.00"},
        TextRow{"0.005 is just above the half as a double", 0.005, "0.01"},
        TextRow{"carry into a new digit", 999.995, "1000.00"},
        TextRow{"a 19th digit halfway goes to the even 18th first", 1e15 + 0.125, "1000000000000000.12"},
        TextRow{"the same with an odd 18th digit", 1e15 + 0.375, "1000000000000000.38"},
        TextRow{"no thousands separator", 1234567.5, "1234567.50"},
        TextRow{"huge values are written out", 1e20, "100000000000000000000.00"},
        TextRow{"the smallest double", std::numeric_limits<double>::denorm_min(), "0.00"},
        TextRow{"not a number", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        TextRow{"infinity", std::numeric_limits<double>::infinity(), "INF"},
        TextRow{"minus infinity", -std::numeric_limits<double>::infinity(), "-INF"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(SpeedTextFormat, UsesTheGivenDecimalSeparatorAndFillsThePattern) {
  EXPECT_EQ(FormatSpeed("Virtual CPU speed: %f Mhz", 250.0, ","), "Virtual CPU speed: 250,00 Mhz");
  EXPECT_EQ(FormatSpeed("Real CPU speed: %f Mhz", 0.125, "."), "Real CPU speed: 0.13 Mhz");
  EXPECT_EQ(FixedTwoDecimals(-1234.5, "\xD9\xAB"), "-1234\xD9\xAB" "50") << "a multi-byte separator";
}

// The C library's numeric locale must not reach the digits: a German user
// has ',' as LC_NUMERIC's decimal point, and the window passes ',' as the
// separator as well.
TEST(SpeedTextUnderACommaLocale, DigitsDoNotFollowTheCLibrarysDecimalPoint) {
  testing_support::CompiledLocale german("de_DE", "UTF-8");
  if (!german.Usable()) GTEST_SKIP() << "localedef could not compile de_DE.UTF-8 (locales package missing?)";
  ASSERT_TRUE(german.Apply());
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the compiled locale is not in effect";

  struct Row {
    const char* shows;
    double value;
    const char* dot;
    const char* comma;
  };
  const Row rows[] = {
      {"a measured clock", 2444.5432, "2444.54", "2444,54"},
      {"two percent of it", VirtualSpeedMhz(2444.5432, 98), "48.89", "48,89"},
      {"below one", 0.125, "0.13", "0,13"},
      {"carry into a new digit", 999.995, "1000.00", "1000,00"},
      {"negative", -1234.5, "-1234.50", "-1234,50"},
      {"huge", 1e20, "100000000000000000000.00", "100000000000000000000,00"},
      {"zero", 0.0, "0.00", "0,00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FixedTwoDecimals(row.value, "."), row.dot) << row.shows;
    EXPECT_EQ(FixedTwoDecimals(row.value, ","), row.comma) << row.shows;
  }
  EXPECT_EQ(FormatSpeed("Real CPU speed: %f Mhz", 2444.5432, ","), "Real CPU speed: 2444,54 Mhz");
}

}  // namespace
}  // namespace tardix
