// The waiter waitforapplication: its steps in order with a scripted load
// and process, its suspended creation and release, and one run with the
// real load generator and the probe as the launched program.
#include "launchbox/wait_for_application.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/launchbox/launch_probe_record.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

namespace fs = std::filesystem;

// The steps the waiter took, from whatever thread.
class StepLog {
 public:
  // Called from the waiter's thread as well as the test's, so each access to steps_ takes the
  // lock.
  void Add(std::string step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
  }
  // Returns a copy made under the lock, so the caller can compare it while another thread adds
  // steps.
  std::vector<std::string> Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
};

// Its Stop halts the load unless told that the load cannot be halted.
class ScriptedLoad final : public LaunchLoad {
 public:
  explicit ScriptedLoad(StepLog& log, bool halts = true) : log_(log), halts_(halts) {}
  void Start() override { log_.Add("load start"); }
  bool Stop() override {
    log_.Add("load stop");
    return halts_;
  }
  void SetFactor(int32_t factor) override { log_.Add("factor " + std::to_string(factor)); }

 private:
  StepLog& log_;
  bool halts_;
};

// Starts nothing: the pid 4242 is only a mark that shows up again as "wait 4242", which proves
// that the handle from StartProcess is the one waited for.
class ScriptedProcesses final : public LaunchProcesses {
 public:
  ScriptedProcesses(StepLog& log, bool creatable) : log_(log), creatable_(creatable) {}
  std::optional<platform::ProcessHandle> StartProcess(const std::string& path) override {
    log_.Add("start " + path);
    if (!creatable_) return std::nullopt;
    return platform::ProcessHandle{4242};
  }
  void WaitForProcess(platform::ProcessHandle handle) override { log_.Add("wait " + std::to_string(handle.pid)); }

 private:
  StepLog& log_;
  bool creatable_;
};

struct StepsRow {
  const char* name;
  bool creatable;
  bool load_halts;
  std::vector<std::string> expected;
};

class WaiterSteps : public testing::TestWithParam<StepsRow> {};

// Each row runs the whole sequence against the scripted load and process and compares the complete
// log, so an extra, missing or swapped step fails.
TEST_P(WaiterSteps, FollowTheLaunchOrderAndHandTheSavedFactorToTheClosingStep) {
  const StepsRow& row = GetParam();
  StepLog log;
  ScriptedLoad load(log, row.load_halts);
  ScriptedProcesses processes(log, row.creatable);
  std::promise<std::thread::id> closing_thread;
  auto waiter = waitforapplication::CreateSuspended("/apps/the program", load, processes,
                                                    [&](int32_t saved, bool load_halted) {
    // Logged before the promise is set, because setting it lets the test thread go on.
    log.Add("closing " + std::to_string(saved) + (load_halted ? "" : ", load running"));
    closing_thread.set_value(std::this_thread::get_id());
  });
  ASSERT_TRUE(waiter);
  // Set after creation, before the resume, as LaunchClick does.
  waiter->SavedFactor = 37;
  waiter->Resume();
  // Blocks until the closing step has run. The reset that follows joins the waiter's thread, so
  // the log is complete when it is read.
  const std::thread::id closing_on = closing_thread.get_future().get();
  waiter.reset();  // joins the finished thread
  EXPECT_EQ(log.Steps(), row.expected);
  EXPECT_NE(closing_on, std::this_thread::get_id()) << "the closing step is handed over from the waiter's thread";
}

// The factor 37 is expected twice, once given to the load and once handed to the closing step. A
// program that was not created drops only the wait: the load is still started and stopped. A load
// that would not halt changes only the flag told to the closing step.
const StepsRow kStepsRows[] = {
    {"ProcessCreated", true, true,
     {"start /apps/the program", "load start", "wait 4242", "load stop", "factor 37", "closing 37"}},
    {"ProcessNotCreatedStillStartsAndStopsTheLoad", false, true,
     {"start /apps/the program", "load start", "load stop", "factor 37", "closing 37"}},
    {"ALoadTheStopCouldNotHaltStillGetsTheSavedFactorAndTheClosingStepIsTold", true, false,
     {"start /apps/the program", "load start", "wait 4242", "load stop", "factor 37", "closing 37, load running"}},
};
INSTANTIATE_TEST_SUITE_P(Launch, WaiterSteps, testing::ValuesIn(kStepsRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Waiter, ReleasedBeforeItsResumeRunsNothing) {
  StepLog log;
  ScriptedLoad load(log);
  ScriptedProcesses processes(log, true);
  // A plain bool is enough, as it is read only after the reset has ended the waiter.
  bool closed = false;
  auto waiter = waitforapplication::CreateSuspended("/apps/p", load, processes, [&](int32_t, bool) { closed = true; });
  ASSERT_TRUE(waiter);
  waiter.reset();
  EXPECT_TRUE(log.Steps().empty());
  EXPECT_FALSE(closed);
}

// Checks both sides of ShutDown on one generator. Before it, factor 7, start and stop all take
// effect; after it, factor 9 and a second start change nothing, so the generator stays suspended
// at 7.
TEST(KillThreadLoad, ReachesTheGeneratorUntilItsShutDownBegins) {
  TKillThread generator(std::vector<int>{});  // no load threads: only the marks change
  KillThreadLoad load(generator);
  load.SetFactor(7);
  EXPECT_EQ(generator.Factor(), 7);
  load.Start();
  EXPECT_FALSE(generator.Suspended());
  EXPECT_TRUE(load.Stop());
  EXPECT_TRUE(generator.Suspended());

  generator.ShutDown();
  load.SetFactor(9);
  load.Start();
  EXPECT_EQ(generator.Factor(), 7);
  EXPECT_TRUE(generator.Suspended());
}

// The real generator and process, with every call logged on its way.
class LoggedLoad final : public LaunchLoad {
 public:
  LoggedLoad(LaunchLoad& real, StepLog& log) : real_(real), log_(log) {}
  void Start() override {
    // The real call comes first and the entry second, here and in the other logged calls, so an
    // entry in the log means that its effect has already happened.
    real_.Start();
    log_.Add("load start");
  }
  bool Stop() override {
    const bool halted = real_.Stop();
    log_.Add("load stop");
    return halted;
  }
  void SetFactor(int32_t factor) override {
    real_.SetFactor(factor);
    log_.Add("factor " + std::to_string(factor));
  }

 private:
  LaunchLoad& real_;
  StepLog& log_;
};

class LoggedProcesses final : public LaunchProcesses {
 public:
  explicit LoggedProcesses(StepLog& log) : log_(log) {}
  std::optional<platform::ProcessHandle> StartProcess(const std::string& path) override {
    // The result is passed on unchanged, empty or not, so the waiter takes the same path as it
    // would without the log.
    auto process = real_.StartProcess(path);
    log_.Add(process ? "started" : "not started");
    return process;
  }
  void WaitForProcess(platform::ProcessHandle handle) override {
    // Returns only when the program has ended, which is why "ended" can be logged straight after
    // it.
    real_.WaitForProcess(handle);
    log_.Add("ended");
  }

 private:
  SystemProcesses real_;
  StepLog& log_;
};

// The program may be gone before the load is even started. The order still holds, because the
// waiter starts the load first and only then waits, and a wait for a program that has already
// ended simply returns.
TEST(Waiter, AProgramThatEndsAtOnceStillHasTheLoadStartedThenStopped) {
  launch_test::ScratchDirectory scratch;
  const fs::path probe = scratch.AddProbe("probe");
  launch_test::ProbeEnvironment environment(scratch.path() / "record");  // exits at once
  TKillThread generator(std::vector<int>{0});
  // The factor while the program runs. The test ends at 2, the saved factor, so a waiter that
  // forgot to set it back would leave 5.
  generator.SetFactor(5);
  KillThreadLoad real_load(generator);
  StepLog log;
  LoggedLoad load(real_load, log);
  LoggedProcesses processes(log);
  std::promise<void> closed;
  auto waiter = waitforapplication::CreateSuspended(probe.string(), load, processes,
                                                    [&](int32_t saved, bool load_halted) {
    log.Add("closing " + std::to_string(saved) + (load_halted ? "" : ", load running"));
    closed.set_value();
  });
  ASSERT_TRUE(waiter);
  waiter->SavedFactor = 2;
  waiter->Resume();
  closed.get_future().get();
  // Joins the waiter before the log and the generator are checked, and before ShutDown, so no late
  // call from it can change what is read.
  waiter.reset();
  const std::vector<std::string> expected{"started", "load start", "ended", "load stop", "factor 2", "closing 2"};
  EXPECT_EQ(log.Steps(), expected);
  EXPECT_TRUE(generator.Suspended());
  EXPECT_EQ(generator.Factor(), 2);
  EXPECT_TRUE(fs::exists(scratch.path() / "record")) << "the probe never ran";
  generator.ShutDown();
}

TEST(Waiter, RunsTheRealLoadExactlyWhileTheLaunchedProgramLives) {
  launch_test::ScratchDirectory scratch;
  const fs::path probe = scratch.AddProbe("probe");
  // The second path makes the probe hold until a file of that name appears, so the test decides
  // when the launched program ends.
  launch_test::ProbeEnvironment environment(scratch.path() / "record", scratch.path() / "release");
  TKillThread generator(std::vector<int>{0});
  generator.SetFactor(5);  // the entry's factor, low: only the switching matters
  KillThreadLoad load(generator);
  SystemProcesses processes;
  std::promise<int32_t> closed;
  auto waiter = waitforapplication::CreateSuspended(probe.string(), load, processes,
                                                    [&](int32_t saved, bool load_halted) {
                                                      // Runs on the waiter's thread. It comes before
                                                      // set_value, so it is done before the test thread
                                                      // can take the result.
                                                      EXPECT_TRUE(load_halted);
                                                      closed.set_value(saved);
                                                    });
  ASSERT_TRUE(waiter);
  waiter->SavedFactor = 3;
  waiter->Resume();

  const std::optional<launch_test::ProbeRecord> record = launch_test::AwaitRecord(scratch.path() / "record");
  ASSERT_TRUE(record);
  // The probe has been loaded and holds: StartProcess has returned, so the
  // load is about to run or runs; it stays on until the probe ends.
  std::future<int32_t> closing = closed.get_future();
  // The waiter starts the load only after StartProcess returns, so the probe's record can be there
  // first. The poll allows 6000 rounds of 5 ms, about 30 s, and ends as soon as the load runs.
  for (int i = 0; i < 6000 && generator.Suspended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(generator.Suspended());
  EXPECT_EQ(generator.Factor(), 5);
  // A wait of zero seconds only asks whether the closing step has run already; it adds no delay.
  EXPECT_EQ(closing.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "closing step before the launched program ended";

  scratch.Touch("release");
  // Blocks until the closing step has run. The load is stopped and given the saved factor before
  // that step, so both can be checked right after it without polling.
  EXPECT_EQ(closing.get(), 3);
  EXPECT_TRUE(generator.Suspended());
  EXPECT_EQ(generator.Factor(), 3);
  waiter.reset();
  generator.ShutDown();
}

}  // namespace
}  // namespace tardix
