// The launch list file's text: bytes in, lists out, and lists in, bytes out.
#include "launchbox/launch_list_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tardix {
namespace {

using Lines = std::vector<std::string>;

// Feeds tables of byte strings and lists through ParseLaunchList and FormatLaunchList and compares
// the results exactly. Parsing is checked by the three parallel lists it yields, formatting by the
// text it yields, and the last test chains the two to show which files survive a load and save
// unchanged. Nothing here touches the disk.
struct ReadCase {
  const char* what;
  std::string bytes;
  Lines names, paths, factors;
};

class ParseLaunchListTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ParseLaunchListTest, SplitsIntoThreeBlocks) {
  const LaunchList list = ParseLaunchList(GetParam().bytes);
  EXPECT_EQ(list.NameList(), GetParam().names);
  EXPECT_EQ(list.PathList(), GetParam().paths);
  EXPECT_EQ(list.FactorList(), GetParam().factors);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Files, ParseLaunchListTest,
    testing::Values(
        ReadCase{"ZeroBytes", "", {}, {}, {}},
        ReadCase{"OneLine", "a\r\n", {}, {}, {}},
        ReadCase{"TwoLines", "a\r\nb\r\n", {}, {}, {}},
        ReadCase{"ThreeLines", "Ed\r\n/bin/ed\r\n30\r\n", {"Ed"}, {"/bin/ed"}, {"30"}},
        ReadCase{"FourLinesLastIgnored", "n\r\np\r\n5\r\nextra\r\n", {"n"}, {"p"}, {"5"}},
        ReadCase{"SevenLinesInBlocks", "E\r\nG\r\n/e\r\n/g\r\n30\r\n75\r\nx\r\n",
                 {"E", "G"}, {"/e", "/g"}, {"30", "75"}},
        ReadCase{"LfOnly", "n\np\n5\n", {"n"}, {"p"}, {"5"}},
        ReadCase{"CrOnly", "n\rp\r5\r", {"n"}, {"p"}, {"5"}},
        ReadCase{"LfCrIsTwoEnds", "n\n\rp\n", {"n"}, {""}, {"p"}},
        ReadCase{"NoFinalLineEnd", "n\r\np\r\n5", {"n"}, {"p"}, {"5"}},
        ReadCase{"NulEndsTheText", "n1\r\nn2\r\np1\r\np\0" "2\r\n5\r\n6\r\n"s,
                 {"n1"}, {"n2"}, {"p1"}},
        ReadCase{"NulAtStart", "\0n\r\np\r\n5\r\n"s, {}, {}, {}},
        ReadCase{"EmptyLineInEachBlock", "\r\nb\r\n\r\n/b\r\n5\r\n\r\n",
                 {"", "b"}, {"", "/b"}, {"5", ""}},
        ReadCase{"OnlyEmptyLines", "\r\n\r\n\r\n", {""}, {""}, {""}},
        ReadCase{"BytesInvalidInUtf8Kept", "\xff\xfe name\r\n/opt/\xe9t\xe9\r\n4\x80\r\n",
                 {"\xff\xfe name"}, {"/opt/\xe9t\xe9"}, {"4\x80"}},
        ReadCase{"BlanksKept", "  a  \r\n p \r\n 5 \r\n", {"  a  "}, {" p "}, {" 5 "}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.what; });

struct WriteCase {
  const char* what;
  Lines names, paths, factors;
  std::string bytes;
};

class FormatLaunchListTest : public testing::TestWithParam<WriteCase> {};

TEST_P(FormatLaunchListTest, WritesNamesThenPathsThenFactorsWithCrLf) {
  LaunchList list;
  for (std::size_t i = 0; i < GetParam().names.size(); ++i) {
    // Row i of the three columns makes one entry, so a case must give names, paths and factors of
    // equal length.
    list.Append(GetParam().names[i], GetParam().paths[i], GetParam().factors[i]);
  }
  EXPECT_EQ(FormatLaunchList(list), GetParam().bytes);
}

// An empty list and a list with one empty entry must stay distinct: the first gives zero bytes,
// the second three bare line ends.
INSTANTIATE_TEST_SUITE_P(
    Lists, FormatLaunchListTest,
    testing::Values(
        WriteCase{"EmptyListGivesNoBytes", {}, {}, {}, ""},
        WriteCase{"TwoEntries", {"Editor", "Game"}, {"/tools/edit", "/games/game"}, {"30", "75"},
                  "Editor\r\nGame\r\n/tools/edit\r\n/games/game\r\n30\r\n75\r\n"},
        WriteCase{"EmptyFields", {""}, {""}, {""}, "\r\n\r\n\r\n"},
        WriteCase{"BytesKept", {"\xff"}, {"/\xe9"}, {"x"}, "\xff\r\n/\xe9\r\nx\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.what; });

// A file in the written form comes back byte for byte; others come back in
// that form, with extra lines dropped.
TEST(LaunchListRoundTripTest, FileBytesAfterLoadAndSave) {
  // Factors pass through as text: "$1A" and "-5x" come back as written, not as numbers. Five lines
  // hold 5 / 3 = 1 entry, so "x" and "y" are lost on saving.
  const struct {
    const char* what;
    std::string in, out;
  } rows[] = {
      {"CrLfMultipleOfThree", "a\r\n\xff\xfe\r\n\r\n/x\r\n/y\r\n\r\n1\r\n$1A\r\n-5x\r\n",
       "a\r\n\xff\xfe\r\n\r\n/x\r\n/y\r\n\r\n1\r\n$1A\r\n-5x\r\n"},
      {"LfBecomesCrLf", "n\np\n5\n", "n\r\np\r\n5\r\n"},
      {"ExtraLinesDropped", "n\r\np\r\n5\r\nx\r\ny\r\n", "n\r\np\r\n5\r\n"},
      {"MissingFinalEndAdded", "n\rp\r5", "n\r\np\r\n5\r\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FormatLaunchList(ParseLaunchList(row.in)), row.out) << row.what;
  }
}

}  // namespace
}  // namespace tardix
