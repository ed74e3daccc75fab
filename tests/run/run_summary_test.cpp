// The line --verbose prints, and the scheduling named in it.
#include "run/run_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace tardix::run {
namespace {

TEST(VerboseLine, NamesSchedulingFactorAndProcessors) {
  EXPECT_EQ(VerboseLine("realtime", 75, 8), "tardix-run: realtime, factor 75, 8 processors loaded");
  EXPECT_EQ(VerboseLine("normal scheduling", 0, 1), "tardix-run: normal scheduling, factor 0, 1 processor loaded");
}

// A result with a summary of its own is named by it; one without, by what
// its notice and fallback say.
struct WithSummary {
  std::string summary;
  std::string notice;
  bool launch_at_lowest_priority = false;
};
struct WithoutSummary {
  std::string notice;
  bool launch_at_lowest_priority = false;
};

TEST(SchedulingInWords, UsesTheSummaryOrWhatTheResultSays) {
  EXPECT_EQ(SchedulingInWords(WithSummary{"RealtimeKit realtime", "a notice", false}), "RealtimeKit realtime");
  EXPECT_EQ(SchedulingInWords(WithoutSummary{"", false}), "the full scheduling levels");
  EXPECT_EQ(SchedulingInWords(WithoutSummary{"refused", false}), "raised scheduling below the full levels");
  EXPECT_EQ(SchedulingInWords(WithoutSummary{"refused", true}), "normal scheduling (the command at nice 19)");
}

}  // namespace
}  // namespace tardix::run
