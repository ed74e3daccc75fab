// Cycle plans, the busy loop's pauses and the series of cycles, with a
// recording environment in place of the clock and the pause.
#include "throttle/load_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "throttle/factor.h"

namespace tardix {
namespace {

// Factor 0 makes step_count 0 * point_count + 2 = 2 whatever the seed draws, and leaves 0 as the
// only sleep step. Steps 0 and 1 therefore both pause.
TEST(CyclePlan, FactorZeroIsTwoStepsWithPausesAtStepsZeroAndOne) {
  for (uint32_t seed : {0u, 1u, 12345u, 86'399'999u}) {
    LoadRandom random;
    random.Seed(seed);
    const CyclePlan plan = PlanCycle(50000, 0, random);
    EXPECT_EQ(plan.step_count, 2);
    EXPECT_EQ(plan.sleep_step, 0);
    std::vector<int32_t> pauses;
    RunCycle(plan, [&](int32_t step) { pauses.push_back(step); });
    EXPECT_EQ(pauses, (std::vector<int32_t>{0, 1}));
  }
}

TEST(CyclePlan, StepCountsFollowTheFactorWithTheSurchargeAboveNinetyFive) {
  struct Row {
    int32_t factor;
    int32_t surcharge;
  };
  // For 96 to 98 the surcharge equals (100 - factor) * 1000, and it is added to the points, not
  // the steps. At factor 96 a plan has 54000 to 54099 points, so at least 96 * 54000 + 2 = 5184002
  // steps.
  for (const Row row : {Row{1, 0}, Row{50, 0}, Row{95, 0}, Row{96, 4000}, Row{97, 3000}, Row{98, 2000}}) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
      LoadRandom random;
      random.Seed(seed);
      const CyclePlan plan = PlanCycle(50000, row.factor, random);
      const int32_t random_part = plan.point_count - 50000 - row.surcharge;
      ASSERT_GE(random_part, 0) << "factor " << row.factor;
      ASSERT_LE(random_part, 99) << "factor " << row.factor;
      ASSERT_EQ(plan.step_count, row.factor * plan.point_count + 2);
      ASSERT_GE(plan.sleep_step, 0);
      ASSERT_LE(plan.sleep_step, row.factor * plan.point_count);
    }
  }
}

// Without the random part the counts are 5184002, 5141002, 5096002 and, for 95, 4750002. The
// random part adds at most 98 * 99 = 9702 steps, less than the smallest gap of 43000, so it cannot
// change the order.
TEST(CyclePlan, NinetySixRunsLongerThanNinetySevenAndNinetyEight) {
  auto steps = [](int32_t factor) {
    LoadRandom random;
    random.Seed(7);
    return PlanCycle(50000, factor, random).step_count;
  };
  EXPECT_GT(steps(96), steps(97));
  EXPECT_GT(steps(97), steps(98));
  EXPECT_GT(steps(98), steps(95));
}

// The longest cycle the program can plan (factor 98, the largest random
// part) at the counter rate the platform reports is not held at the 32-bit
// limit: the load keeps its shape up to the top of the track bar.
TEST(CyclePlan, AtTheProgramsCounterRateTheLongestCycleIsNotCut) {
  const int32_t base_count = CalibrateBaseCount(platform::PerformanceCounterFrequency());
  int32_t longest_point = 0;
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    LoadRandom random;
    random.Seed(seed);
    const CyclePlan plan = PlanCycle(base_count, kMaximumFactor, random);
    // The product is taken in 64 bits so that the check itself cannot overflow, and a step count
    // held at INT32_MAX would show up as a difference.
    ASSERT_EQ(int64_t{plan.step_count}, int64_t{kMaximumFactor} * plan.point_count + 2) << "seed " << seed;
    longest_point = std::max(longest_point, plan.point_count);
  }
  // Factor 98 has a surcharge of 2000 and the random part ends at 99. Unless some seed draws 99,
  // the loop has not tried the longest cycle.
  EXPECT_EQ(longest_point, base_count + 2000 + 99) << "no seed drew the largest random part";
}

TEST(CyclePlan, ACountBeyond32BitsIsHeldAtTheLargest) {
  LoadRandom random;
  random.Seed(3);
  const CyclePlan plan = PlanCycle(CalibrateBaseCount(3'000'000'000), 98, random);
  EXPECT_EQ(plan.step_count, INT32_MAX);
  // A cut plan keeps the rule of an uncut one: the sleep step is at most step_count - 2, so it
  // still falls inside the loop.
  EXPECT_LE(plan.sleep_step, INT32_MAX - 2);
}

TEST(CyclePlan, TheSameSeedDrawsTheSameNumbers) {
  LoadRandom first;
  LoadRandom second;
  first.Seed(4242);
  second.Seed(4242);
  const CyclePlan a = PlanCycle(50000, 60, first);
  const CyclePlan b = PlanCycle(50000, 60, second);
  EXPECT_EQ(a.point_count, b.point_count);
  EXPECT_EQ(a.sleep_step, b.sleep_step);
}

TEST(RunCycle, PausesAtStepOneAndAtTheSleepStepOnceWhenTheyCoincide) {
  struct Row {
    int32_t sleep_step;
    std::vector<int32_t> pauses;
  };
  // The plan is filled in by hand to fix the sleep step. Step 9 is the last of the ten, so the
  // final row checks that a pause there is not lost.
  for (const Row& row : {Row{0, {0, 1}}, Row{1, {1}}, Row{2, {1, 2}}, Row{9, {1, 9}}}) {
    CyclePlan plan;
    plan.step_count = 10;
    plan.sleep_step = row.sleep_step;
    std::vector<int32_t> pauses;
    RunCycle(plan, [&](int32_t step) { pauses.push_back(step); });
    EXPECT_EQ(pauses, row.pauses) << "sleep step " << row.sleep_step;
  }
}

TEST(LoadRandom, DrawsStayBelowTheBoundAndCoverIt) {
  LoadRandom random;
  random.Seed(99);
  std::vector<int> seen(7, 0);
  for (int i = 0; i < 7000; ++i) {
    const uint32_t draw = random.Below(7);
    ASSERT_LT(draw, 7u);
    ++seen[draw];
  }
  // An even spread gives 7000 / 7 = 1000 draws for each value. The floor of 800 leaves room for
  // chance, and the fixed seed makes the result repeatable.
  for (int count : seen) EXPECT_GT(count, 800);
  EXPECT_EQ(random.Below(1), 0u);
  for (int i = 0; i < 1000; ++i) ASSERT_LT(random.Below(0x7FFFFFFFu), 0x7FFFFFFFu);
}

// The widest bound the generator promises, 2^32 - 1, uses the whole range:
// draws stay below it and reach its upper half.
TEST(LoadRandom, TheWidestBoundReachesItsUpperHalf) {
  LoadRandom random;
  random.Seed(5);
  int upper_half = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t draw = random.Below(0xFFFFFFFFu);
    ASSERT_LT(draw, 0xFFFFFFFFu);
    if (draw >= 0x80000000u) ++upper_half;
  }
  EXPECT_GT(upper_half, 400);
  EXPECT_LT(upper_half, 600);
}

// An environment that records what a load thread does.
struct RecordingEnvironment {
  int64_t frequency = 0;
  int32_t factor = 1;
  int cycles_before_terminate = 3;
  std::vector<CyclePlan> plans;
  int pauses = 0;
  // Runs after pauses has been raised, so the hook sees the number of the pause it is in, counted
  // from 1 across cycles.
  std::function<void(RecordingEnvironment&)> on_pause;

  int64_t Frequency() const { return frequency; }
  uint32_t Seed() const { return 1000; }
  int32_t Factor() const { return factor; }
  void Pause() {
    ++pauses;
    if (on_pause) on_pause(*this);
  }
  void CycleDone(const CyclePlan& plan) { plans.push_back(plan); }
  // Becomes true once CycleDone has recorded enough plans, so the request cannot appear in the
  // middle of a cycle.
  bool TerminateRequested() const { return static_cast<int>(plans.size()) >= cycles_before_terminate; }
};

TEST(RunLoadCycles, AFactorWrittenDuringACycleTakesEffectAtTheNext) {
  RecordingEnvironment environment;
  environment.factor = 3;
  environment.on_pause = [](RecordingEnvironment& self) {
    // The first cycle must pause twice for this to hold, so its sleep step must not be 1. The
    // fixed Seed() keeps that draw the same on each run.
    if (self.pauses == 2) self.factor = 7;  // second pause of the first cycle
  };
  RunLoadCycles(environment);
  ASSERT_EQ(environment.plans.size(), 3u);
  EXPECT_EQ(environment.plans[0].factor, 3);
  // The first cycle keeps the step count planned for factor 3 although the factor changed while it
  // ran.
  EXPECT_EQ(environment.plans[0].step_count, 3 * environment.plans[0].point_count + 2);
  EXPECT_EQ(environment.plans[1].factor, 7);
  EXPECT_EQ(environment.plans[2].factor, 7);
}

TEST(RunLoadCycles, CalibratesFromTheCounterRateAndEndsOnlyBetweenCycles) {
  RecordingEnvironment environment;
  // Three times the rate that yields 50000 points gives 150000. Factor 1 has no surcharge, so only
  // the random 0 to 99 comes on top.
  environment.frequency = 3 * 1'193'182;
  environment.cycles_before_terminate = 1;
  RunLoadCycles(environment);
  ASSERT_EQ(environment.plans.size(), 1u) << "one whole cycle runs before the request is read";
  EXPECT_GE(environment.plans[0].point_count, 150000);
  EXPECT_LE(environment.plans[0].point_count, 150099);
}

}  // namespace
}  // namespace tardix
