// The window's command line: what each word makes of a start, and the
// help texts of both commands within an 80-column terminal.
#include "app/window_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_options.h"

namespace tardix {
namespace {

using Action = WindowCommandLine::Action;

// shows doubles as the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct Row {
  const char* shows;
  std::vector<const char*> words;  // after the program's name
  Action action;
  // Null in the rows that are not refused, where the test expects an empty error instead.
  const char* error;  // for kRefuse
};

// Puts the program's name first, as main receives it, so the count is one more than the words. No
// null pointer closes this array, so the reader has to stop at the count.
WindowCommandLine Read(const std::vector<const char*>& words) {
  std::vector<const char*> argv{"tardix"};
  argv.insert(argv.end(), words.begin(), words.end());
  return ReadWindowCommandLine(static_cast<int>(argv.size()), argv.data());
}

class WindowCommandLineRows : public testing::TestWithParam<Row> {};

TEST_P(WindowCommandLineRows, DecidesBeforeAnythingElse) {
  const Row& row = GetParam();
  const WindowCommandLine read = Read(row.words);
  EXPECT_EQ(read.action, row.action) << read.error;
  // The null error of an accepted row must not reach the comparison, since a std::string cannot be
  // compared with a null pointer.
  EXPECT_EQ(read.error, row.action == Action::kRefuse ? row.error : "");
}

// Words are read from left to right and the first one that settles the matter wins: "--help
// --bogus" gives help, "--bogus --help" is refused. An option that takes a value uses up the next
// word whatever it looks like, so in "-title --bogus" the second word is a title, while
// "-platform" at the end lacks its value. After "--" each word is an argument, so even "--help" is
// refused there.
const Row kRows[] = {
    {"Nothing", {}, Action::kOpenWindow, nullptr},
    {"ConfigFolder", {"--config-folder"}, Action::kOpenWindow, nullptr},
    {"QtOptionsWithValues", {"-platform", "xcb", "--style", "fusion", "-display", ":1"}, Action::kOpenWindow, nullptr},
    {"QtOptionsJoined", {"-style=fusion", "--stylesheet=a.qss", "-qmljsdebugger=port:1"}, Action::kOpenWindow, nullptr},
    {"QtFlags", {"-reverse", "--widgetcount", "-testability", "--config-folder"}, Action::kOpenWindow, nullptr},
    {"ASessionManagersRestart", {"-session", "10d2e3f4", "--config-folder"}, Action::kOpenWindow, nullptr},
    {"AQtValueThatLooksLikeAnOption", {"-title", "--bogus"}, Action::kOpenWindow, nullptr},
    {"Help", {"--help"}, Action::kHelp, nullptr},
    {"ShortHelp", {"-h"}, Action::kHelp, nullptr},
    {"HelpBeforeAMistake", {"--help", "--bogus"}, Action::kHelp, nullptr},
    {"HelpAfterOurOptions", {"--config-folder", "-platform", "offscreen", "--help"}, Action::kHelp, nullptr},
    {"Version", {"--version"}, Action::kVersion, nullptr},
    {"VersionBeforeAStrayArgument", {"--version", "file.txt"}, Action::kVersion, nullptr},
    {"UnknownLongOption", {"--bogus"}, Action::kRefuse, "tardix: unknown option '--bogus'"},
    {"UnknownShortOption", {"-x"}, Action::kRefuse, "tardix: unknown option '-x'"},
    {"AMistakeBeforeHelp", {"--bogus", "--help"}, Action::kRefuse, "tardix: unknown option '--bogus'"},
    {"AnAbbreviation", {"--hel"}, Action::kRefuse, "tardix: unknown option '--hel'"},
    {"ConfigFolderGivenAValue", {"--config-folder=/tmp"}, Action::kRefuse,
     "tardix: option '--config-folder=/tmp' takes no argument"},
    {"HelpGivenAValue", {"--help=1"}, Action::kRefuse, "tardix: option '--help=1' takes no argument"},
    {"AQtOptionWithoutItsValue", {"-platform"}, Action::kRefuse, "tardix: option '-platform' requires an argument"},
    {"AQtOptionJoinedThatQtDoesNotJoin", {"--platform=xcb"}, Action::kRefuse, "tardix: unknown option '--platform=xcb'"},
    {"AStrayArgument", {"file.txt"}, Action::kRefuse,
     "tardix: unexpected argument 'file.txt': tardix takes no file or command"},
    {"ADash", {"-"}, Action::kRefuse, "tardix: unexpected argument '-': tardix takes no file or command"},
    {"AnEmptyArgument", {""}, Action::kRefuse, "tardix: unexpected argument '': tardix takes no file or command"},
    {"AnOptionAfterTheEndOfOptions", {"--", "--help"}, Action::kRefuse,
     "tardix: unexpected argument '--help': tardix takes no file or command"},
    {"TheEndOfOptionsAlone", {"--config-folder", "--"}, Action::kOpenWindow, nullptr},
};
// Names each test after its row, so a failure shows the case instead of an index.
INSTANTIATE_TEST_SUITE_P(Rows, WindowCommandLineRows, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.shows); });

TEST(WindowCommandLine, VersionInTardixRunsForm) {
  EXPECT_EQ(WindowVersionLine("1.2.3"), "tardix (Tardix) 1.2.3");
}

TEST(WindowCommandLine, HelpNamesEveryOptionAndStatus) {
  const std::string help = WindowUsageText();
  // rfind with position 0 can match only at the very start, so this checks how the text begins.
  EXPECT_EQ(help.rfind("Usage: tardix [--config-folder] [QT-OPTION...]\n", 0), 0u) << help;
  // The last three entries look for the exit statuses: 0 right after the heading, 1 and 2 each
  // after a semicolon.
  for (const char* named : {"--config-folder", "--help", "--version", "-platform", "Exit status: 0", "; 1 ", "; 2 "}) {
    EXPECT_NE(help.find(named), std::string::npos) << "the help does not name " << named;
  }
}

// Columns a terminal takes for a line: one for each character (the texts
// are ASCII; a UTF-8 sequence counts once).
size_t Columns(const std::string& line) {
  size_t columns = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. For the two bytes
  // C3 A9, C3 & C0 is C0 and counts, A9 & C0 is 80 and does not: one column.
  for (const unsigned char c : line) columns += (c & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

struct HelpRow {
  const char* command;
  std::string text;
};

TEST(HelpTexts, EveryLineFitsAnEightyColumnTerminal) {
  const HelpRow rows[] = {{"tardix --help", WindowUsageText()}, {"tardix-run --help", run::UsageText()}};
  for (const HelpRow& row : rows) {
    // Has to stop the test, because back() on an empty string is undefined.
    ASSERT_FALSE(row.text.empty()) << row.command;
    EXPECT_EQ(row.text.back(), '\n') << row.command;
    size_t start = 0;
    int number = 1;
    while (start < row.text.size()) {
      const size_t end = row.text.find('\n', start);
      const std::string line = row.text.substr(start, end - start);
      // 79 leaves the last column free: a line of 80 wraps in some terminals.
      EXPECT_LE(Columns(line), 79u) << row.command << ", line " << number << ": " << line;
      // Columns counts a tab as one, but a terminal moves on to the next tab stop, so a line with
      // a tab could pass the width check and still wrap.
      EXPECT_EQ(line.find('\t'), std::string::npos) << row.command << ", line " << number << " has a tab";
      start = end + 1;
      ++number;
    }
  }
}

}  // namespace
}  // namespace tardix
