// The virtual speed and the fixed two-decimal speed text.
#include "throttle/speed_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "tests/support/compiled_locale.h"

namespace tardix {
namespace {

struct VirtualRow {
  const char* name;
  double real;
  int32_t position;
  const char* text;
};

class VirtualSpeedText : public testing::TestWithParam<VirtualRow> {};

TEST_P(VirtualSpeedText, ShowsHundredMinusFactorPercentWithTwoDecimals) {
  const VirtualRow& row = GetParam();
  EXPECT_EQ(FixedTwoDecimals(VirtualSpeedMhz(row.real, row.position), "."), row.text) << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VirtualSpeedText,
    testing::Values(VirtualRow{"UnknownSpeedShowsZero", 0.0, 50, "0.00"},
                    VirtualRow{"UnknownSpeedAtNinetyEight", 0.0, 98, "0.00"},
                    VirtualRow{"PositionZeroIsTheRealSpeed", 2893.4375, 0, "2893.44"},
                    VirtualRow{"HalfOfFiveHundred", 500.0, 50, "250.00"},
                    VirtualRow{"ExactEighthRoundsAwayFromZero", 6.25, 98, "0.13"},
                    VirtualRow{"NinetyEightLeavesTwoPercent", 3000.0, 98, "60.00"},
                    // Rounded to double at each step this would be just below
                    // 0.085 and show "0.08".
                    VirtualRow{"ExtendedPrecisionKeepsTheHalf", 0.125, 32, "0.09"},
                    VirtualRow{"NegativeMeasuredSpeedStaysNegative", -100.0, 10, "-90.00"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextRow {
  const char* name;
  double value;
  const char* text;
};

class SpeedText : public testing::TestWithParam<TextRow> {};

TEST_P(SpeedText, FixedTwoDecimals) {
  EXPECT_EQ(FixedTwoDecimals(GetParam().value, "."), GetParam().text) << GetParam().name;
}

// Every row is also checked with ',' as the separator, under a German C
// library locale (below).
const TextRow kTextRows[] = {
    TextRow{"Zero", 0.0, "0.00"},
    TextRow{"NegativeZeroIsNotNegative", -0.0, "0.00"},
    TextRow{"SmallNegativeKeepsItsSign", -0.001, "-0.00"},
    TextRow{"NegativeHalfRoundsAwayFromZero", -0.125, "-0.13"},
    TextRow{"Double2675IsJustBelowTheHalf", 2.675, "2.67"},
    TextRow{"Double1005IsJustBelowTheHalf", 1.005, "1.00"},
    TextRow{"Double0005IsJustAboveTheHalf", 0.005, "0.01"},
    TextRow{"CarryIntoANewDigit", 999.995, "1000.00"},
    TextRow{"HalfwayNineteenthDigitGoesToEvenEighteenthFirst", 1e15 + 0.125, "1000000000000000.12"},
    TextRow{"HalfwayNineteenthDigitWithOddEighteenth", 1e15 + 0.375, "1000000000000000.38"},
    TextRow{"NoThousandsSeparator", 1234567.5, "1234567.50"},
    TextRow{"HugeValuesAreWrittenOut", 1e20, "100000000000000000000.00"},
    TextRow{"SmallestDouble", std::numeric_limits<double>::denorm_min(), "0.00"},
    TextRow{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    TextRow{"Infinity", std::numeric_limits<double>::infinity(), "INF"},
    TextRow{"MinusInfinity", -std::numeric_limits<double>::infinity(), "-INF"},
    TextRow{"AMeasuredClock", 2444.5432, "2444.54"},
    TextRow{"TwoPercentOfAMeasuredClock", VirtualSpeedMhz(2444.5432, 98), "48.89"},
    TextRow{"BelowOne", 0.125, "0.13"},
    TextRow{"NegativeWithTwoDecimals", -1234.5, "-1234.50"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SpeedText, testing::ValuesIn(kTextRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpeedTextFormat, UsesTheGivenDecimalSeparatorAndFillsThePattern) {
  EXPECT_EQ(FormatSpeed("Virtual CPU speed: %f Mhz", 250.0, ","), "Virtual CPU speed: 250,00 Mhz");
  EXPECT_EQ(FormatSpeed("Real CPU speed: %f Mhz", 0.125, "."), "Real CPU speed: 0.13 Mhz");
  EXPECT_EQ(FixedTwoDecimals(-1234.5, "\xD9\xAB"), "-1234\xD9\xAB" "50") << "a multi-byte separator";
}

// The number a reader of the window's figure takes the value to be: the
// same two roundings as the text, not one rounding of value × 100.
TEST(ShownTwoDecimals, IsTheFigureTheWindowShows) {
  const struct {
    double value;
    double shown;
  } rows[] = {
      {0.125, 0.13},
      {2100.0, 2100.0},
      {2099.996, 2100.0},
      {2100.004, 2100.0},
      {-1234.5, -1234.5},
      {1e15 + 0.125, 1000000000000000.12},  // its 18th digit rounded first, as the text does
  };
  for (const auto& row : rows) EXPECT_EQ(ShownTwoDecimals(row.value), row.shown) << row.value;
  EXPECT_TRUE(std::isinf(ShownTwoDecimals(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(ShownTwoDecimals(std::numeric_limits<double>::quiet_NaN())));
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

  for (const TextRow& row : kTextRows) {
    std::string comma = row.text;
    std::replace(comma.begin(), comma.end(), '.', ',');
    EXPECT_EQ(FixedTwoDecimals(row.value, "."), row.text) << row.name;
    EXPECT_EQ(FixedTwoDecimals(row.value, ","), comma) << row.name;
  }
  EXPECT_EQ(FormatSpeed("Real CPU speed: %f Mhz", 2444.5432, ","), "Real CPU speed: 2444,54 Mhz");
}

}  // namespace
}  // namespace tardix
