// The calibrated cycle over a fake clock: absolute deadlines without drift,
// the duty of each period, a factor change at the next period, the end of
// the mode between periods.
#include "throttle/calibrated_cycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tardix {
namespace {

constexpr int64_t kPeriod = 10'000;  // fake nanoseconds

// A clock that moves `tick` a reading and jumps to each deadline slept to,
// plus an extra delay for chosen periods (a preemption, a Stop).
struct FakeLoadThread {
  int64_t now = 0;
  int64_t tick = 7;
  std::vector<double> duties;           // the duty read in each period (last repeats)
  std::vector<int64_t> late_wakeups;    // extra ns after the deadline, by period
  int periods_wanted = 10;

  std::vector<int64_t> sleeps;          // the deadlines asked for
  std::vector<int64_t> busy_ends;       // when each period's busy stretch ended
  int periods_done = 0;
  int64_t busy_started = 0;

  int64_t Now() { return now += tick; }
  void SleepUntil(int64_t deadline) {
    if (periods_done > 0 || !sleeps.empty()) busy_ends.push_back(now);
    sleeps.push_back(deadline);
    const std::size_t index = sleeps.size() - 1;
    const int64_t late = index < late_wakeups.size() ? late_wakeups[index] : 0;
    now = std::max(now, deadline) + late;
  }
  double Duty() {
    const std::size_t index = static_cast<std::size_t>(periods_done);
    return duties.empty() ? 0 : duties[std::min(index, duties.size() - 1)];
  }
  void PeriodDone() { ++periods_done; }
  bool StayCalibrated() const { return periods_done < periods_wanted; }
};

TEST(CalibratedCycle, GridPointsAreAbsolute) {
  struct Row {
    const char* what;
    int64_t now, phase, expected;
  } rows[] = {
      {"on a grid point", 30'000, 0, 30'000},
      {"just after one", 30'001, 0, 40'000},
      {"with a phase", 30'001, 2'500, 32'500},
      {"before the phase", 1'000, 2'500, 2'500},
      {"long before the phase", -25'000, 2'500, -17'500},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GridPointAtOrAfter(row.now, kPeriod, row.phase), row.expected) << row.what;
  }
}

TEST(CalibratedCycle, HeldDutyStaysBelowAWholePeriod) {
  EXPECT_EQ(HeldDuty(-0.5), 0);
  EXPECT_EQ(HeldDuty(std::nan("")), 0);
  EXPECT_EQ(HeldDuty(0.4), 0.4);
  EXPECT_EQ(HeldDuty(1.0), kHighestDuty);
  EXPECT_LT(kHighestDuty * kCalibratedPeriodNs, 150'000'000 / 10) << "busy stretch far below the 150 ms limit";
}

TEST(CalibratedCycle, EachPeriodComputesItsDutyAndPausesToTheNextGridPoint) {
  struct Row {
    const char* what;
    std::vector<double> duties;
    std::vector<int64_t> late;
    int64_t phase;
    std::vector<int64_t> expected_sleeps;
    std::vector<double> expected_busy_shares;  // of each period, within a tick or two
  } rows[] = {
      {"steady duty, no drift", {0.3}, {}, 0,
       {10'000, 20'000, 30'000, 40'000, 50'000}, {0.3, 0.3, 0.3, 0.3}},
      {"a factor change takes effect at the next period", {0.3, 0.3, 0.8, 0.8}, {}, 0,
       {10'000, 20'000, 30'000, 40'000, 50'000}, {0.3, 0.3, 0.8, 0.8}},
      {"duty 0 only waits", {0.0}, {}, 2'500,
       {2'500, 12'500, 22'500, 32'500}, {0, 0, 0}},
      {"late wake-ups do not shift the grid", {0.5}, {0, 1'200, 300, 0}, 0,
       {10'000, 20'000, 30'000, 40'000, 50'000}, {0.5, 0.5, 0.5, 0.5}},
      {"a period lost to a halt is skipped, not made up", {0.5}, {0, 25'000}, 0,
       {10'000, 20'000, 50'000, 60'000}, {0.5}},
      {"a duty of 1 still pauses every period", {1.0}, {}, 0,
       {10'000, 20'000, 30'000, 40'000}, {kHighestDuty, kHighestDuty, kHighestDuty}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeLoadThread thread;
    thread.now = 3;
    thread.duties = row.duties;
    thread.late_wakeups = row.late;
    thread.periods_wanted = static_cast<int>(row.expected_sleeps.size()) - 1;
    RunCalibratedPeriods(thread, kPeriod, row.phase);
    EXPECT_EQ(thread.sleeps, row.expected_sleeps);
    EXPECT_EQ(thread.periods_done, thread.periods_wanted);
    for (std::size_t index = 0; index < row.expected_busy_shares.size(); ++index) {
      const int64_t start = thread.sleeps[index] + (index < row.late.size() ? row.late[index] : 0);
      const int64_t expected_end = std::max(start, thread.sleeps[index] +
                                                       static_cast<int64_t>(row.expected_busy_shares[index] * kPeriod));
      EXPECT_NEAR(static_cast<double>(thread.busy_ends[index]), static_cast<double>(expected_end),
                  static_cast<double>(2 * thread.tick))
          << "period " << index;
    }
  }
}

TEST(CalibratedCycle, EndsBetweenPeriodsWhenTheModeEnds) {
  FakeLoadThread thread;
  thread.duties = {0.6};
  thread.periods_wanted = 1;
  RunCalibratedPeriods(thread, kPeriod, 0);
  EXPECT_EQ(thread.periods_done, 1) << "one whole period, then the mode's end is seen";
  EXPECT_EQ(thread.sleeps.size(), 2u);
}

}  // namespace
}  // namespace tardix
