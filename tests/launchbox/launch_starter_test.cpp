// Launches through the program starter: SystemProcesses starts the program
// from the starter, learns its end, and falls back to starting it itself
// once the starter has ended; the waiter keeps its steps.
#include "launchbox/wait_for_application.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/program_starter.h"
#include "tests/support/starter_probe_report.h"

namespace tardix {
namespace {

using starter_test::ProbeCopy;

// How the launch reaches its program.
enum class Route { Direct, Starter, StarterEnded };

// The name becomes the end of the generated test's name, so it must be unique among the cases and
// hold only letters, digits and underscores.
struct RouteCase {
  const char* name;
  Route route;
};

class LaunchRoute : public ::testing::TestWithParam<RouteCase> {
 protected:
  // The Direct route leaves starter_ null, and that null is what SystemProcesses is then given. In
  // the StarterEnded route the helper is already dead when the test body begins, so the first
  // launch has to find that out.
  void SetUp() override {
    if (GetParam().route == Route::Direct) return;
    starter_ = platform::ProgramStarter::Fork();
    ASSERT_NE(starter_, nullptr);
    if (GetParam().route == Route::StarterEnded) {
      kill(starter_->helper_pid(), SIGKILL);
      // Reaped by the start that finds it gone; wait for its end here.
      for (int i = 0; i < 300 && kill(starter_->helper_pid(), 0) == 0 && !Zombie(starter_->helper_pid()); ++i) {
        // At most 300 rounds of 10 ms, about 3 s. A killed child nobody has reaped still answers
        // kill(pid, 0), so the loop also ends on the zombie state.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  static bool Zombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the state
    // letter is found from the last one: in "42 (a) b) Z 1" it lies two characters after the
    // second ')'. A missing stat file leaves the line empty and the result false.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  }
  platform::ProgramStarter* starter() { return starter_.get(); }

  std::unique_ptr<platform::ProgramStarter> starter_;
};

TEST_P(LaunchRoute, TheProgramRunsAtTheAskedNiceAndItsEndIsAwaited) {
  const int own_nice = getpriority(PRIO_PROCESS, 0);
  ASSERT_LT(own_nice, 19) << "the test cannot see a change to nice 19";
  ::testing::internal::CaptureStderr();
  for (const bool lowest : {false, true}) {
    SCOPED_TRACE(lowest ? "lowest" : "plain");
    ProbeCopy probe;
    probe.Hold();
    SystemProcesses processes(lowest, starter());
    const std::optional<platform::ProcessHandle> process = processes.StartProcess(probe.path());
    ASSERT_TRUE(process.has_value());
    const auto report = probe.Report();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->at("nice"), lowest ? "19" : std::to_string(own_nice));
    // Only the three standard descriptors may be open in the launched program; another number here
    // would mean that one leaked into it.
    EXPECT_EQ(report->at("fds"), "0,1,2");
    // The wait blocks, so it runs on a thread of its own where it can be timed. The future joins
    // that thread when destroyed, before the process and processes it refers to go.
    auto waited = std::async(std::launch::async, [&] { processes.WaitForProcess(*process); });
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the wait ended while the program ran";
    probe.Release();
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // An ended program that is not yet reaped still answers kill with 0, so a zombie counts as
    // ended.
    EXPECT_NE(kill(process->pid, 0) == 0 && !Zombie(process->pid), true) << "the program still runs";
  }
  // One line says that launches no longer go through the starter, once.
  const std::string said = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t at = said.find("helper process that starts"); at != std::string::npos;
       at = said.find("helper process that starts", at + 1)) {
    // Each pass of the loop above made its own SystemProcesses over the one starter, so a count of
    // 1 covers both launches together, not each of them.
    ++lines;
  }
  EXPECT_EQ(lines, GetParam().route == Route::StarterEnded ? 1u : 0u) << said;
  if (starter() != nullptr) {
    EXPECT_EQ(starter()->Gone(), GetParam().route == Route::StarterEnded);
  }
}

TEST_P(LaunchRoute, AMissingProgramIsReportedAsNotStarted) {
  ProbeCopy probe;
  SystemProcesses processes(false, starter());
  EXPECT_FALSE(processes.StartProcess(probe.path() + " missing").has_value());
}

INSTANTIATE_TEST_SUITE_P(Routes, LaunchRoute,
                         ::testing::Values(RouteCase{"direct", Route::Direct}, RouteCase{"starter", Route::Starter},
                                           RouteCase{"starter_ended", Route::StarterEnded}),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

class NoLoad final : public LaunchLoad {
 public:
  void Start() override {}
  bool Stop() override { return true; }
  void SetFactor(int32_t) override {}
};

TEST(LaunchThroughTheStarter, TheClosingStepFollowsTheProgramsEnd) {
  auto starter = platform::ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ProbeCopy probe;
  probe.Hold();
  NoLoad load;
  SystemProcesses processes(false, starter.get());
  std::promise<int32_t> closed;
  auto waiter = waitforapplication::CreateSuspended(probe.path(), load, processes,
                                                    [&](int32_t saved, bool) { closed.set_value(saved); });
  ASSERT_TRUE(waiter);
  // Set while the waiter is still suspended, so its thread cannot run the closing step with
  // another value.
  waiter->SavedFactor = 4;
  waiter->Resume();
  ASSERT_TRUE(probe.Report().has_value());
  std::future<int32_t> closing = closed.get_future();
  EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "closing step before the launched program ended";
  probe.Release();
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(closing.get(), 4);
  waiter.reset();
}

}  // namespace
}  // namespace tardix
