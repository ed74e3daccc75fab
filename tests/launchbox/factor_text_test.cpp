// FactorToText and TextToFactor, as tables of texts and values.
#include "launchbox/factor_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tardix {
namespace {

// Checks the two conversions between a factor and its text. TextToFactorTest runs once for each
// TextCase and pins what odd input gives, such as blanks, stray letters, hex and numbers too large
// for 32 bits. The FactorToText tests then cover writing and the way back through TextToFactor.
struct TextCase {
  const char* what;
  std::string text;
  int32_t factor;
};

class TextToFactorTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextToFactorTest, GivesTheLenientValue) {
  EXPECT_EQ(TextToFactor(GetParam().text), GetParam().factor) << '"' << GetParam().text << '"';
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The sign counts only when the whole text was read: "-5" gives -5 but "-5x" gives 5, and so
// "-99999999999x" is held at kMax, not kMin. The label becomes part of the test's name, so it must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToFactorTest,
    testing::Values(
        TextCase{"Plain", "42", 42},
        TextCase{"LeadingBlanksSkipped", "  42", 42},
        TextCase{"StopsAtLetter", "12ab", 12},
        TextCase{"LettersOnly", "abc", 0},
        TextCase{"Empty", "", 0},
        TextCase{"Negative", "-5", -5},
        TextCase{"NegativeStoppedEarlyLosesSign", "-5x", 5},
        TextCase{"NegativeWithTrailingBlankLosesSign", "-5 ", 5},
        TextCase{"PlusSign", "+7", 7},
        TextCase{"HexUpper", "$1A", 26},
        TextCase{"HexLower", "$ff", 255},
        TextCase{"HexStopsAtNonHex", "$1G", 1},
        TextCase{"DecimalRejectsHexLetters", "1A", 1},
        TextCase{"BlanksOnly", "   ", 0},
        TextCase{"SignAlone", "-", 0},
        TextCase{"DollarAlone", "$", 0},
        TextCase{"TwoSigns", "--5", 0},
        TextCase{"TabIsNotABlank", "\t5", 0},
        TextCase{"LeadingZeros", "007", 7},
        TextCase{"OverOneHundred", "150", 150},
        TextCase{"Int32Max", "2147483647", kMax},
        TextCase{"Int32Min", "-2147483648", kMin},
        TextCase{"PastInt32HeldAtMax", "2147483648", kMax},
        TextCase{"FarPast64BitsHeldAtMax", "99999999999999999999999999", kMax},
        TextCase{"FarPastNegativeHeldAtMin", "-99999999999999999999999999", kMin},
        TextCase{"PastInt32NegativeStoppedEarly", "-99999999999x", kMax},
        TextCase{"HexPast32Bits", "$FFFFFFFFFF", kMax}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.what; });

TEST(FactorToTextTest, WritesPlainDecimal) {
  const struct {
    int32_t factor;
    const char* text;
  } rows[] = {{0, "0"}, {7, "7"}, {42, "42"}, {100, "100"}, {-3, "-3"}, {kMax, "2147483647"},
              {kMin, "-2147483648"}};
  for (const auto& row : rows) EXPECT_EQ(FactorToText(row.factor), row.text);
}

TEST(FactorToTextTest, TextToFactorReadsEveryWrittenTextBack) {
  // kMin is the hard case: its digits, 2147483648, are one more than kMax, so they don't fit an
  // int32_t before the sign is applied.
  for (int32_t factor : {0, 1, 42, 98, 100, -1, -100, kMax, kMin}) {
    EXPECT_EQ(TextToFactor(FactorToText(factor)), factor);
  }
}

}  // namespace
}  // namespace tardix
