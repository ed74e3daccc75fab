// The INI text QSettings writes: each row a file's text and what Qt 6's
// QSettings was seen to give for it (toString() of each key's value), then
// values written and read back, and a group set anew in a file keeping the
// rest of it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/ini_text.h"

namespace tardix::platform {
namespace {

using Values = std::map<std::string, std::string>;

struct ReadRow {
  const char* what;
  std::string text;
  // Compared as a whole map, so a key too many fails just as a missing one does. A key with an
  // empty value is still an entry: "FactorUp=" gives "", while a line without '=' gives nothing.
  Values shortcuts;  // the values of group "Shortcuts"
};

// The expected values include results that look odd, because agreement with QSettings is the rule.
// Tidying one of them in the reader would change what existing files mean.
TEST(IniText, ReadsEachValueAsQSettingsGivesIt) {
  const ReadRow rows[] = {
      {"as QSettings writes it", "[Shortcuts]\nFactorDown=Ctrl+Alt+comma\nFactorUp=\nStartStop=Ctrl+Alt+Insert\n",
       {{"FactorDown", "Ctrl+Alt+comma"}, {"FactorUp", ""}, {"StartStop", "Ctrl+Alt+Insert"}}},
      {"no such group", "[Other]\nStartStop=x\n", {}},
      {"keys before any section are General's", "StartStop=x\n[Shortcuts]\n", {}},
      {"names are case-sensitive", "[shortcuts]\nStartStop=a\n[Shortcuts]\nstartstop=b\n", {{"startstop", "b"}}},
      {"spaces around key and value, a comment",
       "; comment\n[Shortcuts]\n  StartStop  =  Ctrl+Alt+Home ; trailing\n", {{"StartStop", "Ctrl+Alt+Home"}}},
      {"a later value wins, also in a later section of the name",
       "[Shortcuts]\nFactorUp=a\nFactorUp=b\n[Other]\nFactorUp=c\n[Shortcuts]\nFactorUp=d\n", {{"FactorUp", "d"}}},
      {"CR LF line ends", "[Shortcuts]\r\nStartStop=K\r\nFactorUp=L\r\n", {{"StartStop", "K"}, {"FactorUp", "L"}}},
      {"CR line ends", "[Shortcuts]\rStartStop=K\rFactorUp=L", {{"StartStop", "K"}, {"FactorUp", "L"}}},
      {"a byte order mark", "\xef\xbb\xbf[Shortcuts]\nStartStop=K\n", {{"StartStop", "K"}}},
      {"a header with text after it, or indented", "[Shortcuts] junk\nStartStop=K\n [Shortcuts]\nFactorUp=L\n",
       {{"StartStop", "K"}, {"FactorUp", "L"}}},
      {"percent escapes in names", "[%53hortcuts]\n%46actorDown=K3\n", {{"FactorDown", "K3"}}},
      {"blanks around a section's name go", "[ Shortcuts ]\nStartStop=K\n[\tOther ]\nFactorUp=L\n",
       {{"StartStop", "K"}}},
      {"a line without '=' is skipped", "[Shortcuts]\nnoequals\n=nokey\nStartStop=K\n", {{"StartStop", "K"}}},
      {"'=' in the value", "[Shortcuts]\nFactorUp=Ctrl+Alt+=\n", {{"FactorUp", "Ctrl+Alt+="}}},
      {"'#' is no comment", "[Shortcuts]\nFactorDown=#x\n", {{"FactorDown", "#x"}}},
      {"backslash line end continues", "[Shortcuts]\nStartStop=a\\\n b\nFactorUp=a \\\n b\nFactorDown=Ctrl+Alt+\\\n  End\n",
       {{"StartStop", "a b"}, {"FactorUp", "a  b"}, {"FactorDown", "Ctrl+Alt+  End"}}},
      {"quotes", "[Shortcuts]\nStartStop=\"a;b\"\nFactorUp= \"a b\" x  y \nFactorDown=x\"a\"y\n",
       {{"StartStop", "a;b"}, {"FactorUp", "a bx  y "}, {"FactorDown", "xay"}}},
      {"blanks between quoted parts go", "[Shortcuts]\nStartStop=a\t b\nFactorUp=\"x\"\t\"y\"\nFactorDown=x \"a\" y\n",
       {{"StartStop", "a\t b"}, {"FactorUp", "xy"}, {"FactorDown", "x ay"}}},
      {"a quoted part spans lines", "[Shortcuts]\nStartStop=\"unterminated\nFactorUp=K2\n",
       {{"StartStop", "unterminated\nFactorUp=K2\n"}}},
      {"escapes", "[Shortcuts]\nStartStop=x\\qy\\n\\\"z\nFactorUp=\\x41\\101\\u00e9\nFactorDown=\\\\\n",
       {{"StartStop", "xy\n\"z"}, {"FactorUp", "AA00e9"}, {"FactorDown", "\\"}}},
      {"a hex escape is one UTF-16 unit", "[Shortcuts]\nStartStop=\\x263A;c\nFactorUp=\\x41\\x42g\n",
       {{"StartStop", "\xe2\x98\xba"}, {"FactorUp", "ABg"}}},
      {"a list gives no text", "[Shortcuts]\nStartStop=a,b\nFactorUp=a,\n", {{"StartStop", ""}, {"FactorUp", ""}}},
      {"QSettings' @ forms",
       "[Shortcuts]\nStartStop=@String(Ctrl+Alt+X)\nFactorDown=@Invalid()\nFactorUp=@@x\n",
       {{"StartStop", "Ctrl+Alt+X"}, {"FactorDown", ""}, {"FactorUp", "@x"}}},
      {"bytes that are not UTF-8 stay", "[Shortcuts]\nStartStop=\xff\xfe\n", {{"StartStop", "\xff\xfe"}}},
      {"a backslash at the very end", "[Shortcuts]\nFactorDown=a\\", {{"FactorDown", "a"}}},
      {"blanks before a backslash at the very end stay", "[Shortcuts]\nFactorDown=a \\", {{"FactorDown", "a "}}},
      {"nothing is special in a comment", "[Shortcuts]\nStartStop=a ; c \"d\nFactorUp=K\n; x \"y\nFactorDown=L\\\n",
       {{"StartStop", "a"}, {"FactorUp", "K"}, {"FactorDown", "L"}}},
      {"a comment ending in a backslash", "[Shortcuts]\nStartStop=a ; c \\\nFactorUp=K\n",
       {{"StartStop", "a"}, {"FactorUp", "K"}}},
      {"a quote in a header spans lines", "[Shortcuts] \"x\nStartStop=a\nFactorUp=\"K\n", {}},
      {"empty", "", {}},
  };
  // The trace puts the row's description into any failure message, since all rows share one check.
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ReadIniGroup(row.text, "Shortcuts"), row.shortcuts);
  }
}

TEST(IniText, WritesValuesAsQSettingsDoesAndReadsThemBack) {
  struct Row {
    std::string value;
    std::string text;  // as Qt 6's QSettings was seen to write it
  };
  // A comma, semicolon, equals sign or outer blank calls for quotes: unquoted, "a,b" would read
  // back as a list and so as empty text, and " x " would lose its blanks. A leading @ is doubled
  // because a single one can start a form such as @String(. In the last row the quotes, the
  // backslash and the tab are escaped while the UTF-8 bytes are written as they are.
  const Row rows[] = {
      {"Ctrl+Alt+Insert", "Ctrl+Alt+Insert"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {" x ", "\" x \""},
      {"@x", "@@x"},
      {"Ctrl+Alt+=", "\"Ctrl+Alt+=\""},
      {"caf\xc3\xa9;\"q\"\\\t", "\"caf\xc3\xa9;\\\"q\\\"\\\\\\t\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(IniValueText(row.value), row.text);
  }
  // Whatever the value, it reads back the same.
  for (const std::string& value : {std::string("\x01" "1"), std::string("a\0b", 3), std::string("\x7f" "f"), std::string("@@"),
                                  std::string("a\r\nb"), std::string("\"\""), std::string("x,y;z=\\")}) {
    // The values above include control characters followed by a hex digit, where a hex escape must
    // not take in the digit after it. Their literals are split for the same reason in C++, and the
    // one with a zero byte gives its length because the constructor would otherwise stop at that
    // byte.
    SCOPED_TRACE(value);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(ReadIniGroup("[G]\nk=" + IniValueText(value) + "\n", "G"), (Values{{"k", value}}));
  }
}

// Checks the exact text, then reads it back, because text that looks right can still be read
// differently when an open quote or a trailing backslash comes before it.
TEST(IniText, SettingAGroupKeepsEveryOtherLine) {
  struct Row {
    const char* what;
    std::string before;
    std::string after;
  };
  // The order here is the order of the written lines. The empty value must be written as
  // "FactorUp=", not left out.
  const std::vector<std::pair<std::string, std::string>> values = {{"StartStop", "Ctrl+Alt+S"}, {"FactorUp", ""}};
  // New lines go right below the group's first header; a missing group is added at the end after a
  // blank line. Old lines of the same keys go from every section of that name, with their trailing
  // comments and continued lines, so the two-line FactorUp disappears whole while FactorDown
  // stays. An open quote is closed first, or the new lines would become part of it. After a final
  // backslash two line ends are needed, as the backslash uses up the first. Added lines end in LF
  // even among CR LF lines.
  const Row rows[] = {
      {"no file yet", "", "[Shortcuts]\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"other groups, no last line end", "; mine\n[Other]\nkept=yes",
       "; mine\n[Other]\nkept=yes\n\n[Shortcuts]\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"old values go, the rest stays",
       "[General]\nx=1\n\n[Shortcuts]\n; my keys\nStartStop=Ctrl+Alt+Pause ; old\nFactorDown=Ctrl+Alt+D\n"
       "[Other]\nStartStop=other\n[Shortcuts]\nFactorUp=\"multi\nline\"\n",
       "[General]\nx=1\n\n[Shortcuts]\nStartStop=Ctrl+Alt+S\nFactorUp=\n; my keys\nFactorDown=Ctrl+Alt+D\n"
       "[Other]\nStartStop=other\n[Shortcuts]\n"},
      {"a header at the end without a line end", "[Shortcuts]", "[Shortcuts]\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"a quote left open at the end is closed", "[Other]\nx=\"open\n",
       "[Other]\nx=\"open\n\"\n\n[Shortcuts]\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"a header ending in a backslash", "[Shortcuts]\\", "[Shortcuts]\\\n\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"a header opening a quote", "[Shortcuts] \"", "[Shortcuts] \"\"\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"a quote left open at the end after a backslash", "[Shortcuts] \"x\\",
       "[Shortcuts] \"x\\\n\"\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"an escaped CR at the end", "[Other]\nx=a\\\r", "[Other]\nx=a\\\r\n\n\n[Shortcuts]\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"a quoted CR at the end", "[Other]\nx=\"a\r", "[Other]\nx=\"a\r\"\n\n[Shortcuts]\nStartStop=Ctrl+Alt+S\nFactorUp=\n"},
      {"CR LF lines stay", "[Shortcuts]\r\nStartStop=old\r\nFactorDown=D\r\n",
       "[Shortcuts]\r\nStartStop=Ctrl+Alt+S\nFactorUp=\nFactorDown=D\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string after = WithIniValues(row.before, "Shortcuts", values);
    EXPECT_EQ(after, row.after);
    // A later value wins on reading, so an old FactorUp left in a second section of the group
    // would show up here instead of the new one.
    const Values read = ReadIniGroup(after, "Shortcuts");
    // at() throws for a missing key, so the empty FactorUp below also has to be present.
    EXPECT_EQ(read.at("StartStop"), "Ctrl+Alt+S");
    EXPECT_EQ(read.at("FactorUp"), "");
    // Other groups read as before.
    EXPECT_EQ(ReadIniGroup(after, "Other"), ReadIniGroup(row.before, "Other"));
  }
}

}  // namespace
}  // namespace tardix::platform
