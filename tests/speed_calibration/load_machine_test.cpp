// Calibrating with a real load generator: the load runs at the duty asked,
// the probe counts work at normal scheduling and the nice level asked, a
// stop of the process and another process's load are seen, and the
// generator's mode, duties and factor are put back afterwards.
#include "speed_calibration/load_machine.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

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
      EXPECT_GT(machine.Probe(ProbeKind::kOneThread, 0.05).rate.value_or(0), 0);
      EXPECT_GT(machine.Probe(ProbeKind::kEveryProcessor, 0.05).rate.value_or(0), 0);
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
  const double rate = machine.Probe(ProbeKind::kOneThread, 0.05).rate.value_or(0);
  param.sched_priority = 0;
  ASSERT_EQ(sched_setscheduler(0, SCHED_OTHER, &param), 0);
  EXPECT_GT(rate, 0);
  EXPECT_TRUE(machine.ProbeRanAtNormal());
  EXPECT_FALSE(machine.RunLoad(0.5)) << "a generator without threads cannot calibrate";
}

TEST(LoadMachine, TheProbeRunsAtTheNiceLevelOfTheProgramsSlowedDown) {
  for (const int nice : {0, 19}) {
    SCOPED_TRACE(nice);
    TKillThread load(std::vector<int>{});
    LoadMachine machine(load, nice);
    EXPECT_GT(machine.Probe(ProbeKind::kOneThread, 0.05).rate.value_or(0), 0);
    EXPECT_TRUE(machine.ProbeRanAtNormal()) << "at SCHED_OTHER and nice " << nice;
  }
}

// A child process that sends this one SIGSTOP after `after`, then SIGCONT
// `stopped` later, as a shell's Ctrl+Z and fg or a debugger would.
pid_t StopMeFor(std::chrono::milliseconds after, std::chrono::milliseconds stopped) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    usleep(static_cast<useconds_t>(after.count() * 1000));
    kill(parent, SIGSTOP);
    usleep(static_cast<useconds_t>(stopped.count() * 1000));
    kill(parent, SIGCONT);
    _exit(0);
  }
  return child;
}

TEST(LoadMachine, AStopDuringAProbeIsMeasuredAndAQuietProbeHasNone) {
  TKillThread load;
  LoadMachine machine(load);
  const ProbeReading quiet = machine.Probe(ProbeKind::kOneThread, 0.2);
  ASSERT_TRUE(quiet.rate.has_value());
  EXPECT_LT(quiet.stopped_seconds, 0.05);

  const pid_t stopper = StopMeFor(std::chrono::milliseconds(60), std::chrono::milliseconds(300));
  ASSERT_GT(stopper, 0);
  const ProbeReading stopped = machine.Probe(ProbeKind::kEveryProcessor, 0.2);
  int status = 0;
  ASSERT_EQ(waitpid(stopper, &status, 0), stopper);
  ASSERT_TRUE(stopped.rate.has_value());
  EXPECT_NEAR(stopped.stopped_seconds, 0.3, 0.1);
  load.ShutDown();
}

// A child process with a thread named as a load thread, which burns
// processor time for `busy` and then waits to be killed.
pid_t OtherLoad(std::chrono::milliseconds busy) {
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_NAME, "tardix-load/0");
    const auto end = std::chrono::steady_clock::now() + busy;
    while (std::chrono::steady_clock::now() < end) {
    }
    for (;;) pause();
  }
  return child;
}

TEST(LoadMachine, AnotherProcesssLoadIsSeenOnlyWhenItRanSinceNoted) {
  TKillThread load(std::vector<int>{});
  LoadMachine machine(load);
  machine.NoteOtherLoads();
  const pid_t ran = OtherLoad(std::chrono::milliseconds(100));
  ASSERT_GT(ran, 0);
  usleep(400'000);
  const std::optional<std::string> seen = machine.OtherLoadSinceNoted();
  ASSERT_TRUE(seen.has_value()) << "a load that started and ran meanwhile";
  EXPECT_NE(seen->find("process " + std::to_string(ran)), std::string::npos) << *seen;

  machine.NoteOtherLoads();  // the child now only waits
  usleep(100'000);
  const std::optional<std::string> idle = machine.OtherLoadSinceNoted();
  if (idle) EXPECT_EQ(idle->find("process " + std::to_string(ran)), std::string::npos) << *idle;
  kill(ran, SIGKILL);
  int status = 0;
  waitpid(ran, &status, 0);
}

}  // namespace
}  // namespace tardix
