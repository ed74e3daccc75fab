// The strict factor reading for the command line.
#include "throttle/factor.h"

#include <gtest/gtest.h>

namespace tardix {
namespace {

// Each row pairs a text with the exact optional expected, so a refusal is std::nullopt and never a
// clamped or partly read number: "99" must not become 98, nor "5x" become 5. Length alone is no
// ground for refusal, since a long run of zeros before 98 still reads as 98.
TEST(StrictFactor, AcceptsOnlyDecimalDigitsFrom0To98) {
  const struct {
    const char* text;
    std::optional<int32_t> factor;
  } rows[] = {
      {"0", 0},
      {"50", 50},
      {"98", kMaximumFactor},
      {"007", 7},
      {"000000000000000000000098", 98},
      {"99", std::nullopt},
      {"100", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-5x", std::nullopt},
      {"-5", std::nullopt},
      {"-0", std::nullopt},
      {"+5", std::nullopt},
      {"5x", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5.0", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"\xd9\xa5", std::nullopt},  // ARABIC-INDIC DIGIT FIVE
  };
  // The quotes in the failure message keep the empty text and the rows with a leading or trailing
  // space recognisable.
  for (const auto& row : rows) EXPECT_EQ(StrictFactor(row.text), row.factor) << '"' << row.text << '"';
}

}  // namespace
}  // namespace tardix
