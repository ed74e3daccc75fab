// What the window's menu bar says of its mode, for each position against a
// machine's limit.
#include "app/calibrated_mode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tardix {
namespace {

// One state of the mode and what DescribeCalibratedMode must make of it. `text` is compared whole,
// while `tip_part` is only searched for, so the tool tip may say more around it; nullptr demands
// an empty one.
struct Row {
  const char* shows;
  bool on;
  int32_t position;
  const char* decimal_point;
  const char* text;
  const char* tip_part;  // found in the tool tip; nullptr: no tool tip
};

class CalibratedModeTextRows : public testing::TestWithParam<Row> {};

TEST_P(CalibratedModeTextRows, SaysTheModeAndTheLimit) {
  const Row& row = GetParam();
  SlowdownCurve curve;
  curve.points = {{0, 1}, {0.5, 2}, {0.98, 10}};
  curve.limit = 10;
  curve.limit_reason = "the load must pause briefly in every period";
  // A null curve stands for the mode being off, so the first row gets empty texts even at position
  // 98.
  const CalibratedModeText mode = DescribeCalibratedMode(row.on ? &curve : nullptr, row.position, row.decimal_point);
  EXPECT_EQ(mode.text, row.text);
  if (row.tip_part == nullptr) {
    EXPECT_EQ(mode.tip, "");
  } else {
    EXPECT_NE(mode.tip.find(row.tip_part), std::string::npos) << mode.tip;
  }
}

// The limit of 10 falls exactly on position 90: 100 / (100 - 90) = 10.0 still counts as within it,
// while 91 asks for 100 / 9 = 11.1 and is the first to get the longer text. The last row passes a
// comma and expects it in both the text and the tool tip.
const Row kRows[] = {
    {"OffSaysNothing", false, 98, ".", "", nullptr},
    {"OnAtZero", true, 0, ".", "Calibrated Speed", "asks for 1.0\u00d7 slower"},
    {"OnWithinTheLimit", true, 50, ".", "Calibrated Speed", "what a program of one thread gets"},
    {"OnAtTheLimitExactly", true, 90, ".", "Calibrated Speed", "asks for 10.0\u00d7 slower"},
    {"OnPastTheLimit", true, 91, ".", "Calibrated Speed: at this machine's limit, 10.0\u00d7",
     "asks for 11.1\u00d7 slower, more than this machine's limit of 10.0\u00d7 (the load must pause briefly"},
    {"OnAtTheTop", true, 98, ".", "Calibrated Speed: at this machine's limit, 10.0\u00d7",
     "the load aims at the limit"},
    {"TheUsersDecimalComma", true, 98, ",", "Calibrated Speed: at this machine's limit, 10,0\u00d7",
     "asks for 50,0\u00d7 slower"},
};
INSTANTIATE_TEST_SUITE_P(Rows, CalibratedModeTextRows, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.shows); });

}  // namespace
}  // namespace tardix
