// Calibrating with a real load generator: the load runs at the duty asked,
// the probe counts work at normal scheduling, and the generator's mode,
// duties and factor are put back afterwards.
#include "speed_calibration/load_machine.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "platform/scheduling.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

DutyTable Ramp() {
  DutyTable duties{};
  for (std::size_t factor = 0; factor < duties.size(); ++factor) duties[factor] = static_cast<double>(factor) / 200;
  return duties;
}

TEST(LoadMachine, RunsTheLoadAtADutyAndPutsTheGeneratorBack) {
  struct Row {
    const char* what;
    std::optional<DutyTable> duties_before;
  } rows[] = {{"from the factor's mode", std::nullopt}, {"from calibrated mode", Ramp()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TKillThread load;
    load.SetFactor(33);
    load.UseCalibratedDuties(row.duties_before);
    {
      LoadMachine machine(load);
      ASSERT_TRUE(machine.RunLoad(0.25));
      EXPECT_FALSE(load.Suspended());
      EXPECT_TRUE(load.CalibratedMode());
      ASSERT_TRUE(load.CalibratedDuties().has_value());
      EXPECT_EQ((*load.CalibratedDuties())[33], 0.25);
      EXPECT_GT(machine.ProbeRate(ProbeKind::kOneThread, 0.05).value_or(0), 0);
      EXPECT_GT(machine.ProbeRate(ProbeKind::kEveryProcessor, 0.05).value_or(0), 0);
      machine.StopLoad();
      EXPECT_TRUE(load.Suspended());
      ASSERT_TRUE(machine.RunLoad(0.1));
      EXPECT_TRUE(machine.PutBack());
      EXPECT_TRUE(load.Suspended()) << "stopped again";
      EXPECT_EQ(load.CalibratedDuties(), row.duties_before);
      EXPECT_EQ(load.Factor(), 33);
    }
    EXPECT_TRUE(load.Suspended());
    load.ShutDown();
  }
}

TEST(LoadMachine, TheProbeRunsAtNormalSchedulingUnderARealtimeCaller) {
  sched_param param{};
  param.sched_priority = 1;
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) {
    GTEST_SKIP() << "this test needs SCHED_FIFO for its own thread (root or an RLIMIT_RTPRIO), refused here";
  }
  // Threads inherit their creator's scheduling: a realtime probe would
  // measure a program that no one runs.
  TKillThread load(std::vector<int>{});
  LoadMachine machine(load);
  const double rate = machine.ProbeRate(ProbeKind::kOneThread, 0.05).value_or(0);
  param.sched_priority = 0;
  ASSERT_EQ(sched_setscheduler(0, SCHED_OTHER, &param), 0);
  EXPECT_GT(rate, 0);
  EXPECT_TRUE(machine.ProbeRanAtNormal());
  EXPECT_FALSE(machine.RunLoad(0.5)) << "a generator without threads cannot calibrate";
}

}  // namespace
}  // namespace tardix
