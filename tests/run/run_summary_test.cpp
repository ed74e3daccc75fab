// The line --verbose prints.
#include "run/run_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace tardix::run {
namespace {

// Checks the text of the verbose lines by comparing whole strings, so a change of wording, spacing
// or number format fails here. The count picks the noun: 8 gives "processors", 1 gives
// "processor", even at factor 0.
TEST(VerboseLine, NamesSchedulingFactorAndProcessors) {
  EXPECT_EQ(VerboseLine("realtime", 75, 8), "tardix-run: realtime, factor 75, 8 processors loaded");
  EXPECT_EQ(VerboseLine("normal scheduling", 0, 1), "tardix-run: normal scheduling, factor 0, 1 processor loaded");
}

// The summary the scheduling choice gives carries no prefix of its own:
// the line has exactly one.
TEST(VerboseLine, HasOnePrefixWithTheSchedulingSummary) {
  const std::string line =
      VerboseLine("scheduling: the control thread at normal priority, 2 load threads at normal priority", 10, 2);
  // rfind from position 0 can match only at the very start; the find below starts at 1 to skip
  // that match.
  EXPECT_EQ(line.rfind("tardix-run: scheduling: ", 0), 0U) << line;
  EXPECT_EQ(line.find("tardix-run:", 1), std::string::npos) << line;
}

TEST(CalibratedVerboseLine, NamesTargetDutyAndWhatCalibrationMeasuredThere) {
  CalibratedTarget speed;
  speed.slowdown = 7;
  speed.asked_mhz = 300;
  speed.measured_mhz = 2100;
  const struct {
    CalibratedTarget target;
    // The duty to run at, then the calibration point as duty and slowdown: 0.619 prints as 61.9 %,
    // {0.615, 2.97} as 2.97x at 61.5 %.
    DutyChoice choice;
    std::size_t processors;
    const char* line;
  } rows[] = {
      {{3.0}, {0.619, {0.615, 2.97}}, 2,
       "tardix-run: realtime, target 3x slower, duty 61.9 %, calibration measured 2.97x slower at duty 61.5 %, "
       "2 processors loaded"},
      {speed, {0.85, {0.85, 7.01}}, 1,
       "tardix-run: realtime, target 300 MHz (7x slower), duty 85.0 %, calibration measured 7.01x slower at duty "
       "85.0 %, 1 processor loaded"},
      {{1.0}, {0.0, {0.0, 1.0}}, 2, "tardix-run: realtime, target 1x slower: no load"},
  };
  // In the last row a zero duty drops the calibration and processor parts, though 2 processors are
  // passed.
  for (const auto& row : rows) {
    EXPECT_EQ(CalibratedVerboseLine("realtime", row.target, row.choice, row.processors), row.line);
  }
}

}  // namespace
}  // namespace tardix::run
