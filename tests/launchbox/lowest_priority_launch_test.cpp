// Programs launched at the lowest priority: the real process starts at nice
// 19 while the launching thread keeps its own level.
#include "launchbox/wait_for_application.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/scheduling.h"

namespace tardix {
namespace {

class LowestPriorityLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/tardix-nice-XXXXXX";
    dir_ = mkdtemp(dir_template);
    // The program writes the nice level it runs at beside itself.
    program_ = dir_ + "/report nice";
    std::ofstream(program_) << "#!/bin/sh\nnice > \"$0.txt\"\n";
    chmod(program_.c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Launches the program through `processes`, waits for it, returns the
  // nice level it reported.
  std::string LaunchedNice(LaunchProcesses& processes) {
    const std::optional<platform::ProcessHandle> process = processes.StartProcess(program_);
    if (!process) return "not started";
    processes.WaitForProcess(*process);
    std::ifstream report(program_ + ".txt");
    std::string nice;
    std::getline(report, nice);
    return nice;
  }

  std::string dir_;
  std::string program_;
};

TEST_F(LowestPriorityLaunchTest, TheProgramRunsAtNice19AndTheCallerKeepsItsLevel) {
  const int own_nice = platform::NiceOf(platform::CurrentThreadId());
  ASSERT_LT(own_nice, 19) << "the test cannot see a change from nice 19";
  struct Case {
    const char* name;
    bool lowest;
    std::string expected;
  };
  for (const Case& c : {Case{"plain", false, std::to_string(own_nice)}, Case{"lowest", true, "19"}}) {
    SystemProcesses processes(c.lowest);
    EXPECT_EQ(LaunchedNice(processes), c.expected) << c.name;
    EXPECT_EQ(platform::NiceOf(platform::CurrentThreadId()), own_nice) << c.name;
  }
}

TEST_F(LowestPriorityLaunchTest, AMissingProgramIsStillReportedAsNotStarted) {
  SystemProcesses lowest(true);
  EXPECT_FALSE(lowest.StartProcess(dir_ + "/missing").has_value());
}

}  // namespace
}  // namespace tardix
