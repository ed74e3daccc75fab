// What the program asks of the desktop portal for its shortcuts, what the
// portal's answers mean, and the state lines the user reads meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_control/portal_replies.h"
#include "desktop_control/portal_requests.h"
#include "desktop_control/portal_shortcut_lines.h"

namespace tardix {
namespace {

// Compares the texts and ids exchanged with the desktop portal, and the lines shown to the user,
// with fixed expected strings. Bindings are turned into triggers, requests and ids; error names
// and response numbers are turned into problem texts; PortalShortcutLines is given bound, changed
// or failed reports and then asked for its lines. The portal's replies are written into the rows
// as plain values. Tables feed all but the request and id tests, and RowName names their cases
// from each row's `name`.
template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
  // Works for any row type with a `name`. The names must be unique within a table and use only
  // letters, digits and underscores, or gtest rejects them.
  return std::string(info.param.name);
}

// Triggers in the portal's format, from the settings file's text.
struct TriggerRow {
  const char* name;
  // Goes through ReadKeyCombination first, so it has to be a text that function accepts, with
  // Ctrl, Alt or Super in it.
  const char* keys;
  const char* trigger;
};

// Modifiers come out as CTRL, ALT, SHIFT, LOGO in that order, however they were typed, and Super
// is called LOGO: "Super+Shift+Alt+Ctrl+F12" gives "CTRL+ALT+SHIFT+LOGO+F12". The key takes its
// keysym name, so the letter F ends as "f" and Prior as "Page_Up".
const TriggerRow kTriggers[] = {
    {"StartStopDefault", "Ctrl+Alt+Insert", "CTRL+ALT+Insert"},
    {"FactorUpDefault", "Ctrl+Alt+Page_Up", "CTRL+ALT+Page_Up"},
    {"PriorIsPageUp", "Ctrl+Alt+Prior", "CTRL+ALT+Page_Up"},
    {"FactorDownDefault", "Ctrl+Alt+Page_Down", "CTRL+ALT+Page_Down"},
    {"ModifiersInTheirOrder", "Super+Shift+Alt+Ctrl+F12", "CTRL+ALT+SHIFT+LOGO+F12"},
    {"ALetterIsItsLowerCaseKeysym", "Ctrl+Shift+F", "CTRL+SHIFT+f"},
    {"ADigit", "Alt+7", "ALT+7"},
    {"SpaceIsLowerCase", "Super+Space", "LOGO+space"},
    {"BackSpace", "Ctrl+BackSpace", "CTRL+BackSpace"},
    {"ScrollLock", "Ctrl+Alt+Scroll_Lock", "CTRL+ALT+Scroll_Lock"},
};

class PortalTriggers : public testing::TestWithParam<TriggerRow> {};

TEST_P(PortalTriggers, ReadAsTheRowSays) {
  const std::optional<KeyCombination> keys = ReadKeyCombination(GetParam().keys);
  // Stops a row whose keys cannot be read before the dereference below.
  ASSERT_TRUE(keys);
  EXPECT_EQ(PortalTrigger(*keys), GetParam().trigger);
}

INSTANTIATE_TEST_SUITE_P(Keys, PortalTriggers, testing::ValuesIn(kTriggers), RowName<TriggerRow>);

// A null `keys` makes a binding that is switched off. A text that cannot be read also ends without
// keys, so a typing mistake in a row would look like a shortcut that is off.
ShortcutBinding Bind(ShortcutAction action, const char* keys) {
  if (keys == nullptr) return {action, std::nullopt};
  return {action, ReadKeyCombination(keys)};
}

TEST(PortalShortcutRequests, OnePerBindingWithKeysAndNoneForOneSwitchedOff) {
  const std::vector<ShortcutBinding> bindings = {Bind(ShortcutAction::StartStop, "Ctrl+Alt+Insert"),
                                                 Bind(ShortcutAction::FactorUp, nullptr),
                                                 Bind(ShortcutAction::FactorDown, "Alt+Shift+F4")};
  const std::vector<PortalShortcutRequest> requests = PortalShortcutRequests(bindings);
  // Three bindings give two requests because factor up has no keys. The rest keep their order, so
  // index 1 is factor down, not factor up. Fatal, since both elements are read below.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].id, "start-stop");
  EXPECT_EQ(requests[0].description, "Start/Stop");
  EXPECT_EQ(requests[0].preferred_trigger, "CTRL+ALT+Insert");
  EXPECT_EQ(requests[1].action, ShortcutAction::FactorDown);
  EXPECT_EQ(requests[1].id, "factor-down");
  EXPECT_EQ(requests[1].description, "factor down");
  EXPECT_EQ(requests[1].preferred_trigger, "ALT+SHIFT+F4");
}

TEST(PortalShortcutIds, NameEachActionAndOnlyThose) {
  for (ShortcutAction action : {ShortcutAction::StartStop, ShortcutAction::FactorUp, ShortcutAction::FactorDown}) {
    // Takes each action to its id and back, so two actions sharing an id would fail here.
    EXPECT_EQ(ActionOfPortalShortcutId(PortalShortcutId(action)), action);
  }
  // An id that belongs to no action, the empty one included, gives no action instead of falling
  // back to one of them.
  EXPECT_EQ(ActionOfPortalShortcutId("factor-sideways"), std::nullopt);
  EXPECT_EQ(ActionOfPortalShortcutId(""), std::nullopt);
}

// The paths the portal gives requests.
struct PathRow {
  const char* name;
  const char* unique_name;
  const char* token;
  const char* request;
};

// The bus name loses its leading colon and its dots become underscores, then the token follows as
// the last element: ":1.42" with "tardix1" ends in "1_42/tardix1".
const PathRow kPaths[] = {
    {"ColonDroppedDotsUnderscored", ":1.42", "tardix1", "/org/freedesktop/portal/desktop/request/1_42/tardix1"},
    {"LongerNames", ":12.3456", "t_2", "/org/freedesktop/portal/desktop/request/12_3456/t_2"},
};

class PortalPaths : public testing::TestWithParam<PathRow> {};

TEST_P(PortalPaths, AsThePortalMakesThem) {
  EXPECT_EQ(PortalRequestPath(GetParam().unique_name, GetParam().token), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(Names, PortalPaths, testing::ValuesIn(kPaths), RowName<PathRow>);

// What each answer means: the problem text, empty for none.
struct AnswerRow {
  const char* name;
  // Holds the result, not the input: the function under test is called while the table is being
  // initialised, and the test body only compares two strings.
  std::string problem;
  const char* expected;
};

// The same error can mean different things by step. InvalidArgs during Probe means that the
// interface is missing, but during BindShortcuts it is reported with its name and message. For
// responses, 0 is success and gives an empty text, 1 is a cancellation, and other numbers, such as
// 2 or the unknown 7, are refusals that quote the number. Both cancellations and refusals are
// worded differently for CreateSession and BindShortcuts.
const AnswerRow kAnswers[] = {
    {"VersionOneServes", VersionProblem(1), ""},
    {"VersionTwoServes", VersionProblem(2), ""},
    {"VersionZeroDoesNot", VersionProblem(0), "the desktop offers no GlobalShortcuts portal (its version is 0)"},
    {"NoPortalOnTheBus", ErrorProblem(PortalStep::Probe, "org.freedesktop.DBus.Error.ServiceUnknown", "no such name"),
     "no desktop portal runs on the session bus (org.freedesktop.DBus.Error.ServiceUnknown)"},
    {"APortalThatFailedToStart",
     ErrorProblem(PortalStep::Probe, "org.freedesktop.DBus.Error.Spawn.ChildExited", "exited with 1"),
     "no desktop portal runs on the session bus (org.freedesktop.DBus.Error.Spawn.ChildExited)"},
    {"NoSuchInterfaceAsAGDBusPropertyError",
     ErrorProblem(PortalStep::Probe, "org.freedesktop.DBus.Error.InvalidArgs", "No such interface"),
     "the desktop offers no GlobalShortcuts portal"},
    {"NoSuchInterface", ErrorProblem(PortalStep::Probe, "org.freedesktop.DBus.Error.UnknownInterface", ""),
     "the desktop offers no GlobalShortcuts portal"},
    {"NoSuchMethod", ErrorProblem(PortalStep::CreateSession, "org.freedesktop.DBus.Error.UnknownMethod", "x"),
     "the desktop offers no GlobalShortcuts portal"},
    {"InvalidArgsLaterIsAnError",
     ErrorProblem(PortalStep::BindShortcuts, "org.freedesktop.DBus.Error.InvalidArgs", "Bad trigger"),
     "the desktop portal answered BindShortcuts with org.freedesktop.DBus.Error.InvalidArgs: Bad trigger"},
    {"NoAnswerInTime", ErrorProblem(PortalStep::CreateSession, "org.freedesktop.DBus.Error.NoReply", "timeout"),
     "the desktop portal did not answer CreateSession in time"},
    {"AnErrorOfThePortalsOwn",
     ErrorProblem(PortalStep::BindShortcuts, "org.freedesktop.portal.Error.NotAllowed", "not now"),
     "the desktop portal answered BindShortcuts with org.freedesktop.portal.Error.NotAllowed: not now"},
    {"AnErrorWithoutMessage", ErrorProblem(PortalStep::CreateSession, "org.example.Failed", ""),
     "the desktop portal answered CreateSession with org.example.Failed"},
    {"SessionCreated", ResponseProblem(PortalStep::CreateSession, 0), ""},
    {"ShortcutsBound", ResponseProblem(PortalStep::BindShortcuts, 0), ""},
    {"BindingCancelledByTheUser", ResponseProblem(PortalStep::BindShortcuts, 1),
     "the desktop's dialog for them was cancelled"},
    {"BindingRefused", ResponseProblem(PortalStep::BindShortcuts, 2),
     "the desktop refused them (BindShortcuts ended with response 2)"},
    {"SessionCancelled", ResponseProblem(PortalStep::CreateSession, 1), "the desktop cancelled the shortcuts' session"},
    {"SessionRefused", ResponseProblem(PortalStep::CreateSession, 2),
     "the desktop refused a shortcuts session (CreateSession ended with response 2)"},
    {"AnUnknownResponseIsARefusal", ResponseProblem(PortalStep::BindShortcuts, 7),
     "the desktop refused them (BindShortcuts ended with response 7)"},
    {"ASessionGiven", SessionResultsProblem({"/org/freedesktop/portal/desktop/session/1_4/t"}), ""},
    {"NoSessionGiven", SessionResultsProblem({""}), "the desktop portal gave no session for them"},
    {"SessionClosed", SessionClosedProblem(), "the desktop closed the shortcuts' session"},
};

class PortalAnswers : public testing::TestWithParam<AnswerRow> {};

TEST_P(PortalAnswers, MeanWhatTheRowSays) { EXPECT_EQ(GetParam().problem, GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Replies, PortalAnswers, testing::ValuesIn(kAnswers), RowName<AnswerRow>);

// The state lines through the portal's answers.
struct LinesRow {
  const char* name;
  std::vector<ShortcutBinding> bindings;
  // Which reports the lines object gets before it is read. `bound` and `changed` are used only by
  // the values that name them, so a row for Nothing or Failed leaves both empty.
  enum Then { Nothing, Bound, BoundThenChanged, ChangedOnly, Failed } then;
  std::vector<PortalBoundShortcut> bound;
  std::vector<PortalBoundShortcut> changed;
  std::vector<std::string> lines;
};

// Has to stand above kLines, which copies it: within one source file such objects are initialised
// in the order they are defined, and a table placed earlier would copy an unbuilt vector.
const std::vector<ShortcutBinding> kDefaults = {Bind(ShortcutAction::StartStop, "Ctrl+Alt+Insert"),
                                                Bind(ShortcutAction::FactorUp, "Ctrl+Alt+Page_Up"),
                                                Bind(ShortcutAction::FactorDown, "Ctrl+Alt+Page_Down")};
// Start/Stop has no keys here, which lets the rows tell a shortcut the user switched off from one
// the desktop did not provide.
const std::vector<ShortcutBinding> kOneOff = {Bind(ShortcutAction::StartStop, nullptr),
                                              Bind(ShortcutAction::FactorUp, "Alt+Shift+F4"),
                                              Bind(ShortcutAction::FactorDown, "Ctrl+Alt+Page_Down")};

// Each expected list has one line per binding, in binding order, also for those that are off.
// After a binding, the desktop's description is shown; if it is empty, the keys asked for are
// shown instead, so factor up with "" still reads "Alt+Shift+F4". An action missing from the bound
// list becomes "not available", unless it was off from the start.
const LinesRow kLines[] = {
    {"WhileAsking", kOneOff, LinesRow::Nothing, {}, {},
     {"Start/Stop: off", "factor up: Alt+Shift+F4 (being set up with the desktop)",
      "factor down: Ctrl+Alt+Page_Down (being set up with the desktop)"}},
    {"BoundWithTheDesktopsDescriptions", kDefaults, LinesRow::Bound,
     {{"start-stop", "Ctrl + Alt + Ins"}, {"factor-up", "Ctrl + Alt + PgUp"}, {"factor-down", "Ctrl + Alt + PgDown"}},
     {},
     {"Start/Stop: Ctrl + Alt + Ins", "factor up: Ctrl + Alt + PgUp", "factor down: Ctrl + Alt + PgDown"}},
    {"BoundWithoutDescriptionsShowsTheKeysAskedFor", kOneOff, LinesRow::Bound,
     {{"factor-up", ""}, {"factor-down", ""}}, {},
     {"Start/Stop: off", "factor up: Alt+Shift+F4", "factor down: Ctrl+Alt+Page_Down"}},
    {"OneTheDesktopLeftOutIsNotAvailable", kDefaults, LinesRow::Bound,
     {{"start-stop", "Ctrl+Alt+Insert"}, {"factor-down", "Ctrl+Alt+Page_Down"}}, {},
     {"Start/Stop: Ctrl+Alt+Insert", "factor up: not available", "factor down: Ctrl+Alt+Page_Down"}},
    {"ChangedByTheUserInTheDesktopsDialog", kDefaults, LinesRow::BoundThenChanged,
     {{"start-stop", "Ctrl+Alt+Insert"}, {"factor-up", "Ctrl+Alt+Page_Up"}, {"factor-down", "Ctrl+Alt+Page_Down"}},
     {{"factor-up", "Logo+U"}},
     {"Start/Stop: Ctrl+Alt+Insert", "factor up: Logo+U", "factor down: Ctrl+Alt+Page_Down"}},
    {"AChangeBeforeTheBindingIsIgnored", kDefaults, LinesRow::ChangedOnly, {}, {{"factor-up", "Logo+U"}},
     {"Start/Stop: Ctrl+Alt+Insert (being set up with the desktop)",
      "factor up: Ctrl+Alt+Page_Up (being set up with the desktop)",
      "factor down: Ctrl+Alt+Page_Down (being set up with the desktop)"}},
    {"FailedKeepsOffAsOff", kOneOff, LinesRow::Failed, {}, {},
     {"Start/Stop: off", "factor up: not available", "factor down: not available"}},
};

class PortalLines : public testing::TestWithParam<LinesRow> {};

TEST_P(PortalLines, ReadAsTheRowSays) {
  const LinesRow& row = GetParam();
  PortalShortcutLines lines(row.bindings);
  switch (row.then) {
    case LinesRow::Nothing:
      break;
    case LinesRow::Bound:
      lines.Bound(row.bound);
      break;
    case LinesRow::BoundThenChanged:
      lines.Bound(row.bound);
      // A change replaces only the shortcuts it names: factor up turns from "Ctrl+Alt+Page_Up"
      // into "Logo+U", and the other two lines keep what Bound gave them.
      lines.Changed(row.changed);
      break;
    case LinesRow::ChangedOnly:
      // Without an earlier Bound the change must have no effect, so all three lines still say that
      // they are being set up.
      lines.Changed(row.changed);
      break;
    case LinesRow::Failed:
      // Failure ends the waiting state for the shortcuts with keys, which become "not available",
      // while one without keys goes on reading "off".
      lines.Failed();
      break;
  }
  EXPECT_EQ(lines.Lines(), row.lines);
}

INSTANTIATE_TEST_SUITE_P(Stages, PortalLines, testing::ValuesIn(kLines), RowName<LinesRow>);

}  // namespace
}  // namespace tardix
