// A held shortcut's repeats by a fed clock: the delay, the rate, the
// release, another key taking over, and a late tick.
#include "desktop_control/held_key_repeat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tardix {
namespace {

using Action = ShortcutAction;

// One thing that happens at a time (ms): a key goes down or up, or the
// caller asks what is due and expects `due` (none when `repeats` is false).
struct Event {
  enum Kind { Down, Up, Tick } kind;
  int64_t at;
  Action action = Action::FactorUp;
  bool repeats = false;
};

struct Row {
  const char* name;
  std::vector<Event> events;
};

Event Down(int64_t at, Action action) { return {Event::Down, at, action}; }
Event Up(int64_t at, Action action) { return {Event::Up, at, action}; }
Event Repeat(int64_t at, Action action) { return {Event::Tick, at, action, true}; }
Event Nothing(int64_t at) { return {Event::Tick, at}; }

// Delay 600 ms, then every 50 ms.
const Row kRows[] = {
    {"NothingBeforeTheDelay", {Down(0, Action::FactorUp), Nothing(0), Nothing(599)}},
    {"RepeatsAtTheDelayThenAtTheRate",
     {Down(0, Action::FactorUp), Repeat(600, Action::FactorUp), Nothing(649), Repeat(650, Action::FactorUp),
      Repeat(700, Action::FactorUp)}},
    {"FactorDownRepeatsToo", {Down(100, Action::FactorDown), Repeat(700, Action::FactorDown)}},
    {"AReleaseEndsTheRepeats", {Down(0, Action::FactorUp), Repeat(600, Action::FactorUp), Up(620, Action::FactorUp),
                                Nothing(650), Nothing(5000)}},
    {"AReleaseBeforeTheDelayGivesNoRepeat", {Down(0, Action::FactorUp), Up(300, Action::FactorUp), Nothing(600)}},
    {"StartStopNeverRepeats", {Down(0, Action::StartStop), Nothing(600), Nothing(5000)}},
    {"StartStopPressedEndsAHeldFactorKey",
     {Down(0, Action::FactorUp), Down(100, Action::StartStop), Nothing(600), Nothing(700)}},
    {"TheLastKeyPressedRepeats",
     {Down(0, Action::FactorUp), Down(300, Action::FactorDown), Nothing(600), Repeat(900, Action::FactorDown)}},
    {"ReleasingTheOtherKeyChangesNothing",
     {Down(0, Action::FactorUp), Down(300, Action::FactorDown), Up(400, Action::FactorUp),
      Repeat(900, Action::FactorDown)}},
    {"AKeyPressedAgainWaitsTheDelayAgain",
     {Down(0, Action::FactorUp), Repeat(600, Action::FactorUp), Down(610, Action::FactorUp), Nothing(650),
      Repeat(1210, Action::FactorUp)}},
    {"ALittleLateKeepsTheRate",
     {Down(0, Action::FactorUp), Repeat(610, Action::FactorUp), Repeat(650, Action::FactorUp)}},
    {"AStallGivesOneRepeatNotTheMissedOnes",
     {Down(0, Action::FactorUp), Repeat(600, Action::FactorUp), Repeat(1000, Action::FactorUp), Nothing(1000),
      Nothing(1049), Repeat(1050, Action::FactorUp)}},
    {"NothingHeldNothingDue", {Nothing(0), Up(10, Action::FactorUp), Nothing(10000)}},
};

class HeldKeyRepeats : public testing::TestWithParam<Row> {};

TEST_P(HeldKeyRepeats, FollowTheRow) {
  HeldKeyRepeat repeat(600, 50);
  for (const Event& event : GetParam().events) {
    switch (event.kind) {
      case Event::Down:
        repeat.Press(event.action, event.at);
        break;
      case Event::Up:
        repeat.Release(event.action);
        break;
      case Event::Tick: {
        const std::optional<Action> due = repeat.Due(event.at);
        if (event.repeats) {
          EXPECT_EQ(due, event.action) << "at " << event.at << " ms";
        } else {
          EXPECT_EQ(due, std::nullopt) << "at " << event.at << " ms";
        }
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clock, HeldKeyRepeats, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// NextDue tells a timer when to look again: the end of the delay after a
// press, one interval after each repeat, never once released.
TEST(HeldKeyRepeatNextDue, FollowsThePressTheRepeatsAndTheRelease) {
  HeldKeyRepeat repeat(660, 40);
  EXPECT_EQ(repeat.NextDue(), std::nullopt);
  repeat.Press(ShortcutAction::FactorDown, 1000);
  EXPECT_EQ(repeat.NextDue(), 1660);
  ASSERT_TRUE(repeat.Due(1662));
  EXPECT_EQ(repeat.NextDue(), 1700);
  repeat.Release(ShortcutAction::FactorDown);
  EXPECT_EQ(repeat.NextDue(), std::nullopt);
}

}  // namespace
}  // namespace tardix
