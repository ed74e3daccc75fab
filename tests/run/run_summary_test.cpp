// The line --verbose prints.
#include "run/run_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace tardix::run {
namespace {

TEST(VerboseLine, NamesSchedulingFactorAndProcessors) {
  EXPECT_EQ(VerboseLine("realtime", 75, 8), "tardix-run: realtime, factor 75, 8 processors loaded");
  EXPECT_EQ(VerboseLine("normal scheduling", 0, 1), "tardix-run: normal scheduling, factor 0, 1 processor loaded");
}

// The summary the scheduling choice gives carries no prefix of its own:
// the line has exactly one.
TEST(VerboseLine, HasOnePrefixWithTheSchedulingSummary) {
  const std::string line =
      VerboseLine("scheduling: the control thread at normal priority, 2 load threads at normal priority", 10, 2);
  EXPECT_EQ(line.rfind("tardix-run: scheduling: ", 0), 0U) << line;
  EXPECT_EQ(line.find("tardix-run:", 1), std::string::npos) << line;
}

}  // namespace
}  // namespace tardix::run
