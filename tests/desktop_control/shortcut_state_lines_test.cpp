// What the tray menu and standard error say about the shortcuts, and how
// settings that give one combination to two actions are read.
#include "desktop_control/shortcut_state_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop_control/shortcut_bindings.h"

namespace tardix {
namespace {

// A null `keys` makes a binding with no combination, which the state lines show as "off". Other
// text must be a combination ReadKeyCombination accepts: value() throws on an empty result, and as
// kClashRows calls this during static initialization, a mistyped row there would end the program
// before a test runs.
ShortcutBinding Bound(ShortcutAction action, const char* keys) {
  if (keys == nullptr) return {action, std::nullopt};
  return {action, ReadKeyCombination(keys).value()};
}

// The order matters to the expected results: the state lines come out in it, and of two equal
// combinations the earlier binding keeps its keys.
std::vector<ShortcutBinding> Bindings(const char* start_stop, const char* up, const char* down) {
  return {Bound(ShortcutAction::StartStop, start_stop), Bound(ShortcutAction::FactorUp, up),
          Bound(ShortcutAction::FactorDown, down)};
}

// In the second call factor down has no keys, so the refusal of Ctrl+Alt+F1 does not match its
// binding and the line stays "off" without "(not available)".
TEST(ShortcutStateLines, NameEachShortcutsKeysAndWhichWereRefused) {
  const std::vector<ShortcutBinding> bindings = Bindings("Ctrl+Alt+Insert", "Ctrl+Alt+Page_Up", nullptr);
  EXPECT_EQ(GrabbedStateLines(bindings, {}),
            (std::vector<std::string>{"Start/Stop: Ctrl+Alt+Insert", "factor up: Ctrl+Alt+Page_Up", "factor down: off"}));
  // A refusal names the keys and the action; another action's refusal of
  // other keys leaves a line alone.
  EXPECT_EQ(GrabbedStateLines(bindings, {"Ctrl+Alt+Page_Up (factor up) is held by another program",
                                         "Ctrl+Alt+F1 (factor down) has no key on this keyboard"}),
            (std::vector<std::string>{"Start/Stop: Ctrl+Alt+Insert", "factor up: Ctrl+Alt+Page_Up (not available)",
                                      "factor down: off"}));
}

TEST(ShortcutStateLines, ProblemsMakeOneLineAndNoneMakeNone) {
  EXPECT_EQ(ShortcutProblemsLine({}), "");
  EXPECT_EQ(ShortcutProblemsLine({"a", "b"}), "tardix: some global shortcuts could not be had: a; b");
}

struct ClashRow {
  const char* name;
  std::vector<ShortcutBinding> given;
  // As long as `given` and in the same order: a clash empties a binding's keys but leaves the
  // binding in the list.
  std::vector<ShortcutBinding> kept;
  // One message for each binding switched off. With three equal combinations both messages name
  // Start/Stop, the one that keeps the keys.
  std::vector<std::string> said;
};

const ClashRow kClashRows[] = {
    {"EachOnceKeepsAll", Bindings("Ctrl+Alt+Insert", "Ctrl+Alt+F", nullptr),
     Bindings("Ctrl+Alt+Insert", "Ctrl+Alt+F", nullptr), {}},
    {"TwoOffAreNoClash", Bindings("Ctrl+Alt+Insert", nullptr, nullptr), Bindings("Ctrl+Alt+Insert", nullptr, nullptr),
     {}},
    {"TheLaterOfTwoGoesOff", Bindings("Ctrl+Alt+Insert", "Ctrl+Alt+F", "Ctrl+Alt+F"),
     Bindings("Ctrl+Alt+Insert", "Ctrl+Alt+F", nullptr),
     {"Ctrl+Alt+F is given to both factor up and factor down, so factor down is off"}},
    {"AllThreeKeepTheFirst", Bindings("Ctrl+Alt+F", "Ctrl+Alt+F", "Ctrl+Alt+F"),
     Bindings("Ctrl+Alt+F", nullptr, nullptr),
     {"Ctrl+Alt+F is given to both Start/Stop and factor up, so factor up is off",
      "Ctrl+Alt+F is given to both Start/Stop and factor down, so factor down is off"}},
};

class Clashes : public testing::TestWithParam<ClashRow> {};

TEST_P(Clashes, LeaveOneActionPerCombination) {
  const ClashRow& row = GetParam();
  // A copy, because SwitchOffClashes changes the list it is given and the row is const.
  std::vector<ShortcutBinding> bindings = row.given;
  EXPECT_EQ(SwitchOffClashes(bindings), row.said);
  // Ends the test on a length mismatch, before the loop could index past the end of `kept`.
  ASSERT_EQ(bindings.size(), row.kept.size());
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    EXPECT_EQ(bindings[i].action, row.kept[i].action);
    EXPECT_EQ(bindings[i].keys, row.kept[i].keys) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Clashes, testing::ValuesIn(kClashRows),
                         [](const testing::TestParamInfo<ClashRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tardix
