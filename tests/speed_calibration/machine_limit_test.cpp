// The calibrated load's limit: the kernel's reserve, the load's scheduling,
// and the sentence naming them.
#include "speed_calibration/machine_limit.h"

#include <gtest/gtest.h>

namespace tardix {
namespace {

TEST(MachineLimit, TheReserveTheSchedulingAndTheMeasurementEachNameTheLimit) {
  // Each row gives the measured slow-down and the scheduling that go in, then the limit and the
  // exact sentence that must come out.
  struct Row {
    const char* what;
    double strongest_measured;
    bool realtime;
    // Runtime, then period, in microseconds: {400'000, 500'000} leaves 100 ms of each 500 ms, the
    // 20 % in the message. A runtime of -1 means no reserve.
    RealtimeReserve reserve;
    // A measurement above the ceiling is cut to it. With 5 % reserved, 54.7 becomes 1 / 0.05 = 20,
    // the bound without any pause, not the 14.5 that duty 0.98 would give. Normal scheduling cuts
    // 44.5 to 10.
    double limit;
    const char* message;
  } rows[] = {
      {"the reserve holds a realtime load", 14.0, true, {950'000, 1'000'000}, 14.0,
       "this machine can slow a program down at most 14.0× here: the kernel keeps 5 % of each second for normal "
       "programs"},
      {"a short probe that missed the reserve is held to it", 54.7, true, {950'000, 1'000'000}, 1 / 0.05,
       "this machine can slow a program down at most 20.0× here: the kernel keeps 5 % of each second for normal "
       "programs"},
      {"another reserve and period", 4.5, true, {400'000, 500'000}, 4.5,
       "this machine can slow a program down at most 4.5× here: the kernel keeps 20 % of each 500 ms for normal "
       "programs"},
      {"no reserve: only the pauses", 45.0, true, {-1, 1'000'000}, 45.0,
       "this machine can slow a program down at most 45.0× here: the load must pause briefly in every period"},
      {"a realtime load measured weaker", 6.0, true, {950'000, 1'000'000}, 6.0,
       "this machine can slow a program down at most 6.0× here: that is what was measured with the load at its "
       "strongest"},
      {"normal scheduling", 2.7, false, {950'000, 1'000'000}, 2.7,
       "this machine can slow a program down at most 2.7× here: the load runs without realtime priority, so other "
       "programs share the processors with it"},
      {"normal scheduling measured past what it delivers", 44.5, false, {950'000, 1'000'000}, 10.0,
       "this machine can slow a program down at most 10.0× here: the load runs without realtime priority, so "
       "other programs share the processors with it"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SlowdownCurve curve;
    curve.points = {{0, 1}, {0.5, 1.5}, {0.98, row.strongest_measured}};
    // Must come before LimitMessage, which gets nothing but the curve. The 0.98 matches the duty
    // of the last point.
    SetLimit(curve, row.realtime, row.reserve, 0.98);
    EXPECT_NEAR(curve.limit, row.limit, 1e-9);
    EXPECT_EQ(LimitMessage(curve), row.message);
  }
}

TEST(MachineLimit, ReserveBoundFollowsThePauseShare) {
  const RealtimeReserve debian{950'000, 1'000'000};
  EXPECT_NEAR(ReservedShare(debian), 0.05, 1e-12);
  // The bound is 1 / ((1 - duty) + duty * reserved share): 1 with no load, 1 / 0.0975 = 10.26 at
  // 0.95, and 20 at full duty.
  EXPECT_NEAR(ReserveBound(debian, 0), 1, 1e-12);
  EXPECT_NEAR(ReserveBound(debian, 0.95), 1 / (0.05 + 0.95 * 0.05), 1e-9) << "9.1 % kept at 38 / 2 ms";
  EXPECT_NEAR(ReserveBound(debian, 1), 20, 1e-9);
  EXPECT_EQ(ReservedShare({-1, 1'000'000}), 0);
  EXPECT_EQ(ReservedShare({2'000'000, 1'000'000}), 0) << "a runtime above the period reserves nothing";
  // A zero period has no ratio to take, so the share is defined as 0.
  EXPECT_EQ(ReservedShare({950'000, 0}), 0);
}

}  // namespace
}  // namespace tardix
