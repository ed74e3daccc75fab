// The starting environment: the addresses /proc/<pid>/stat gives, the block
// split into its strings, and this process's own answer.
#include "platform/starting_environment.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tardix::platform {
namespace {

// A stat line with `name` as field 2 and fields 3 to 52 numbered so that
// field N holds N, but for env_start and env_end.
std::string StatLine(const std::string& name, const std::string& env_start, const std::string& env_end) {
  std::string line = "4242 (" + name + ")";
  for (int field = 3; field <= 52; ++field) {
    line += ' ';
    line += field == 50 ? env_start : field == 51 ? env_end : std::to_string(field);
  }
  return line + "\n";
}

struct StatRow {
  const char* what;
  std::string stat;
  std::optional<AddressRange> range;
};

TEST(StartingEnvironmentTest, RangeFromStat) {
  const StatRow rows[] = {
      {"plain name", StatLine("tardix-run", "1000", "1053"), AddressRange{1000, 1053}},
      {"name with spaces and parentheses", StatLine("a) (b c) 9 9", "140729933766591", "140729933766644"),
       AddressRange{140729933766591, 140729933766644}},
      {"empty environment", StatLine("x", "77", "77"), AddressRange{77, 77}},
      {"addresses hidden as 0", StatLine("x", "0", "0"), AddressRange{0, 0}},
      {"end before start", StatLine("x", "90", "80"), std::nullopt},
      {"not a number", StatLine("x", "12ab", "80"), std::nullopt},
      {"negative", StatLine("x", "-1", "80"), std::nullopt},
      {"cut short before env_end", StatLine("x", "1", "2").substr(0, StatLine("x", "1", "2").find(" 2 52")),
       std::nullopt},
      {"no name at all", "4242 x 1 2 3", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const StatRow& row : rows) {
    const std::optional<AddressRange> range = EnvironmentRangeFromStat(row.stat);
    ASSERT_EQ(range.has_value(), row.range.has_value()) << row.what;
    if (!range) continue;
    EXPECT_EQ(range->start, row.range->start) << row.what;
    EXPECT_EQ(range->end, row.range->end) << row.what;
  }
}

struct BlockRow {
  const char* what;
  std::string block;
  std::vector<std::string> strings;
};

TEST(StartingEnvironmentTest, SplitBlock) {
  const BlockRow rows[] = {
      {"as the kernel lays it out", std::string("TMPDIR=x\0LD_PRELOAD=\0A=b c\0", 26),
       {"TMPDIR=x", "LD_PRELOAD=", "A=b c"}},
      {"empty", "", {}},
      {"unterminated last", std::string("A=1\0B=2", 7), {"A=1", "B=2"}},
      {"empty strings left out", std::string("\0A=1\0\0", 6), {"A=1"}},
      {"a string without '=' stays", std::string("odd\0", 4), {"odd"}},
  };
  for (const BlockRow& row : rows) EXPECT_EQ(SplitEnvironmentBlock(row.block), row.strings) << row.what;
}

TEST(StartingEnvironmentTest, PointersEndWithNull) {
  std::vector<std::string> environment = {"A=1", "B=2"};
  const std::vector<char*> pointers = EnvironmentPointers(environment);
  ASSERT_EQ(pointers.size(), 3u);
  EXPECT_STREQ(pointers[0], "A=1");
  EXPECT_STREQ(pointers[1], "B=2");
  EXPECT_EQ(pointers[2], nullptr);
}

// This test runs without a capability: the C library removed nothing, and
// there is nothing to take back. This process's own stat line parses, and
// names a range no larger than the bound.
TEST(StartingEnvironmentTest, AnOrdinaryStartHasNothingToTakeBack) {
  ASSERT_EQ(getauxval(AT_SECURE), 0u) << "this test must not run with a capability";
  EXPECT_FALSE(StrippedStartingEnvironment().has_value());
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<AddressRange> range = EnvironmentRangeFromStat(stat);
  ASSERT_TRUE(range.has_value()) << stat;
  EXPECT_LE(range->end - range->start, kLargestStartingEnvironment);
}

}  // namespace
}  // namespace tardix::platform
