// Key combinations read from the settings file's texts and written back,
// and the bindings the settings give.
#include "desktop_control/key_combination.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop_control/shortcut_bindings.h"

namespace tardix {
namespace {

// Checks that texts become key combinations, that combinations are written back in one fixed
// spelling, and that a settings value becomes a shortcut binding. Two tables drive the
// parameterized tests, one gtest case per row, while the default bindings have a test of their
// own. The settings test turns the resulting keys back into text with KeyCombinationText, so its
// expected values lean on the spelling that the first table pins down.
struct ReadRow {
  const char* name;
  const char* text;
  std::optional<KeyCombination> read;
  const char* written;  // what KeyCombinationText gives back; null when none was read
};

constexpr uint16_t kCtrlAlt = kControlMask | kAltMask;

// Keys are compared as X keysyms. The F keys are consecutive: F1 is 0xffbe, so F12 is 0xffbe + 11
// = 0xffc9 and F24 is 0xffbe + 23 = 0xffd5. Writing uses one name per key and one modifier order,
// whatever was read: "Meta+Shift+F12" comes back as "Shift+Super+F12".
const ReadRow kReadRows[] = {
    {"CtrlAltPageUp", "Ctrl+Alt+Page_Up", KeyCombination{kCtrlAlt, 0xff55}, "Ctrl+Alt+Page_Up"},
    {"QtStylePgDown", "Ctrl+Alt+PgDown", KeyCombination{kCtrlAlt, 0xff56}, "Ctrl+Alt+Page_Down"},
    {"XNameNext", "Control+Alt+Next", KeyCombination{kCtrlAlt, 0xff56}, "Ctrl+Alt+Page_Down"},
    {"CaseAndBlanksDoNotMatter", " ctrl + ALT +insert ", KeyCombination{kCtrlAlt, 0xff63}, "Ctrl+Alt+Insert"},
    {"ModifierOrderDoesNotMatter", "Alt+Ctrl+Home", KeyCombination{kCtrlAlt, 0xff50}, "Ctrl+Alt+Home"},
    {"ALetterIsItsLowerCaseKeysym", "Ctrl+Alt+K", KeyCombination{kCtrlAlt, 'k'}, "Ctrl+Alt+K"},
    {"ADigit", "Super+5", KeyCombination{kSuperMask, '5'}, "Super+5"},
    {"MetaIsSuper", "Meta+Shift+F12", KeyCombination{kSuperMask | kShiftMask, 0xffc9}, "Shift+Super+F12"},
    {"F1", "Ctrl+F1", KeyCombination{kControlMask, 0xffbe}, "Ctrl+F1"},
    {"F24", "Ctrl+F24", KeyCombination{kControlMask, 0xffd5}, "Ctrl+F24"},
    {"F25IsNoKey", "Ctrl+F25", std::nullopt, nullptr},
    {"F0IsNoKey", "Ctrl+F0", std::nullopt, nullptr},
    {"F01IsNoKey", "Ctrl+F01", std::nullopt, nullptr},
    {"NoModifierWouldTakeTheKeyFromEveryone", "Page_Up", std::nullopt, nullptr},
    {"ShiftAloneIsNotEnough", "Shift+Insert", std::nullopt, nullptr},
    {"AnUnknownModifier", "Hyper+Alt+Insert", std::nullopt, nullptr},
    {"AModifierTwice", "Ctrl+Control+Insert", std::nullopt, nullptr},
    {"AnUnknownKey", "Ctrl+Alt+Banana", std::nullopt, nullptr},
    {"NoKeyAfterThePlus", "Ctrl+Alt+", std::nullopt, nullptr},
    {"OnlyModifiers", "Ctrl+Alt", std::nullopt, nullptr},
    {"Empty", "", std::nullopt, nullptr},
    {"APunctuationKey", "Ctrl+Alt+-", std::nullopt, nullptr},
};

class ReadKeys : public testing::TestWithParam<ReadRow> {};

TEST_P(ReadKeys, ReadsAsTheRowSaysAndWritesBack) {
  const ReadRow& row = GetParam();
  const std::optional<KeyCombination> read = ReadKeyCombination(row.text);
  EXPECT_EQ(read, row.read);
  // A row that reads as nothing has no combination to write, so dereferencing `read` must stay
  // behind this check.
  if (read && row.written != nullptr) {
    EXPECT_EQ(KeyCombinationText(*read), row.written);
    // The written text must be readable again and mean the same keys: " ctrl + ALT +insert " is
    // written as "Ctrl+Alt+Insert", which reads as the same mask and keysym.
    EXPECT_EQ(ReadKeyCombination(KeyCombinationText(*read)), read);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadKeys, testing::ValuesIn(kReadRows),
                         [](const testing::TestParamInfo<ReadRow>& info) { return std::string(info.param.name); });

TEST(ShortcutBindings, DefaultsAreCtrlAltInsertPageUpPageDown) {
  const auto defaults = DefaultShortcutBindings();
  // Fatal on purpose, because the lines below index three elements.
  ASSERT_EQ(defaults.size(), 3u);
  EXPECT_EQ(defaults[0].action, ShortcutAction::StartStop);
  EXPECT_EQ(KeyCombinationText(defaults[0].keys.value()), "Ctrl+Alt+Insert");
  EXPECT_EQ(defaults[1].action, ShortcutAction::FactorUp);
  EXPECT_EQ(KeyCombinationText(defaults[1].keys.value()), "Ctrl+Alt+Page_Up");
  EXPECT_EQ(defaults[2].action, ShortcutAction::FactorDown);
  EXPECT_EQ(KeyCombinationText(defaults[2].keys.value()), "Ctrl+Alt+Page_Down");
}

struct SettingRow {
  const char* name;
  std::optional<std::string> value;  // none: the file names no combination
  std::optional<std::string> keys;   // the binding's keys as text; none: off
  bool problem;
};

// A missing value and an empty one differ: none gives the action's default, while "" or blanks
// switch the shortcut off without a complaint. Only a text that cannot be read sets a problem.
const SettingRow kSettingRows[] = {
    {"NoValueGivesTheDefault", std::nullopt, "Ctrl+Alt+Page_Up", false},
    {"AValueGivesItsKeys", "Ctrl+Shift+F9", "Ctrl+Shift+F9", false},
    {"AnEmptyValueTurnsTheShortcutOff", "", std::nullopt, false},
    {"BlanksTurnTheShortcutOff", "  ", std::nullopt, false},
    {"AnUnreadableValueIsOffAndSaysSo", "Ctrl+Alt+Banana", std::nullopt, true},
};

class BindingFromSettings : public testing::TestWithParam<SettingRow> {};

TEST_P(BindingFromSettings, GivesTheRowsBinding) {
  const SettingRow& row = GetParam();
  // Starts filled so that the rows without a problem also prove that the call clears an old
  // message.
  std::string problem = "left from before";
  const ShortcutBinding binding = BindingFromSetting(ShortcutAction::FactorUp, row.value, problem);
  EXPECT_EQ(binding.action, ShortcutAction::FactorUp);
  EXPECT_EQ(binding.keys ? std::optional(KeyCombinationText(*binding.keys)) : std::nullopt, row.keys);
  EXPECT_EQ(!problem.empty(), row.problem) << problem;
  if (row.problem) {
    // The message must quote the setting as written, here "FactorUp=Ctrl+Alt+Banana". A row with
    // `problem` set therefore needs a value, since it is dereferenced here.
    EXPECT_NE(problem.find("FactorUp=" + *row.value), std::string::npos) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, BindingFromSettings, testing::ValuesIn(kSettingRows),
                         [](const testing::TestParamInfo<SettingRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tardix
