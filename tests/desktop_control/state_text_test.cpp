// The notifications' state line: the factor, the virtual speed as the
// window rounds it, and the state's word.
#include "desktop_control/state_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tardix {
namespace {

struct Row {
  const char* name;
  ControlState state;
  int32_t factor;
  // The speed before the factor is applied. The line shows real_mhz * (100 - factor) / 100:
  // 2096.025 at factor 60 gives 838.41.
  double real_mhz;
  const char* separator;
  const char* line;
};

// APausedLaunch is also the rounding case: 6.25 * 2 / 100 is 0.125, a tie that must go up to 0.13,
// where rounding half to even would give 0.12.
const Row kRows[] = {
    {"RunningAt60", ControlState::Running, 60, 2096.025, ".",
     "Factor 60 \u2014 virtual speed 838.41 MHz \u2014 running"},
    {"ALaunchRunsToo", ControlState::LaunchRunning, 40, 1000, ".", "Factor 40 \u2014 virtual speed 600.00 MHz \u2014 running"},
    {"IdleIsStopped", ControlState::Idle, 0, 1000, ".", "Factor 0 \u2014 virtual speed 1000.00 MHz \u2014 stopped"},
    {"APausedLaunch", ControlState::LaunchPaused, 98, 6.25, ".", "Factor 98 \u2014 virtual speed 0.13 MHz \u2014 paused"},
    {"AClosingLaunchIsStopped", ControlState::LaunchClosing, 10, 500, ".",
     "Factor 10 \u2014 virtual speed 450.00 MHz \u2014 stopped"},
    {"TheLocalesSeparator", ControlState::Running, 50, 500, ",", "Factor 50 \u2014 virtual speed 250,00 MHz \u2014 running"},
};

class StateLines : public testing::TestWithParam<Row> {};

TEST_P(StateLines, ReadAsTheRowSays) {
  const Row& row = GetParam();
  EXPECT_EQ(StateLine(row.state, row.factor, row.real_mhz, row.separator), row.line);
}

// gtest takes only letters, digits and underscores in these names and no duplicates, so each row's
// name must keep to that.
INSTANTIATE_TEST_SUITE_P(States, StateLines, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tardix

namespace tardix {
namespace {

// Named apart from Row because both unnamed namespace blocks are one scope in this source file.
struct ShownRow {
  const char* name;
  ControlState state;
  int32_t factor;
  // The speed to print, already worked out: 500 stays 500.00 at factor 75, and 2000 / 14.2 prints
  // as 140,85. Its second value, when true, changes "virtual" to "calibrated".
  ShownSpeed speed;
  const char* separator;
  const char* line;
};

TEST(StateLinesWithAChosenSpeed, SayCalibratedOnlyInCalibratedMode) {
  const ShownRow rows[] = {
      {"TheFactorsOwn", ControlState::Running, 60, FactorSpeed(2096.025, 60), ".",
       "Factor 60 \u2014 virtual speed 838.41 MHz \u2014 running"},
      {"Calibrated", ControlState::Running, 75, ShownSpeed{500, true}, ".",
       "Factor 75 \u2014 calibrated speed 500.00 MHz \u2014 running"},
      {"CalibratedHeldAtTheLimit", ControlState::Idle, 98, ShownSpeed{2000.0 / 14.2, true}, ",",
       "Factor 98 \u2014 calibrated speed 140,85 MHz \u2014 stopped"},
  };
  for (const ShownRow& row : rows) {
    // The row's name is added because one test runs all rows, and EXPECT_EQ goes on to the next
    // after a mismatch.
    EXPECT_EQ(StateLine(row.state, row.factor, row.speed, row.separator), row.line) << row.name;
  }
}

}  // namespace
}  // namespace tardix
