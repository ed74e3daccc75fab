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

}  // namespace
}  // namespace tardix::run
