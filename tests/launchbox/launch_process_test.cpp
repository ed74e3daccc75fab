// StartProcess and WaitForProcess with the probe as the launched program:
// the exact file named by the path runs with the path as its one argument,
// in the path's directory, with normal scheduling, a clean signal state and
// no inherited descriptors; failures give no process; waits reap.
#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/launchbox/launch_probe_record.h"
#include "tests/support/path_variable.h"

namespace tardix::platform {
namespace {

namespace fs = std::filesystem;
using testing_support::PathVariable;
using launch_test::AwaitRecord;
using launch_test::CurrentDirectoryScope;
using launch_test::ProbeEnvironment;
using launch_test::ProbeRecord;
using launch_test::ScratchDirectory;

std::string Canonical(const fs::path& path) { return fs::canonical(path).string(); }

// Starts `path`, waits for its end and returns its record.
std::optional<ProbeRecord> RunProbe(const std::string& path, const fs::path& record) {
  ProbeEnvironment environment(record);
  const std::optional<ProcessHandle> process = StartProcess(path);
  if (!process) return std::nullopt;
  WaitForProcess(*process);
  return launch_test::ReadRecord(record);
}

struct PathRow {
  const char* name;
  const char* probe;        // where the probe copy lies, under the scratch folder
  const char* current;      // our current directory, under the scratch folder
  const char* given;        // the path handed to StartProcess, relative to `current`, or absolute
                            // (leading '@' stands for the scratch folder)
  const char* working;      // the child's expected directory, under the scratch folder
};

class StartProcessPaths : public testing::TestWithParam<PathRow> {};

TEST_P(StartProcessPaths, RunsExactlyTheNamedFileWithThePathAsItsOneArgumentInItsDirectory) {
  const PathRow& row = GetParam();
  ScratchDirectory scratch;
  scratch.AddProbe(row.probe);
  fs::create_directories(scratch.path() / row.current);
  std::string given = row.given;
  if (given.front() == '@') given = scratch.path().string() + given.substr(1);
  CurrentDirectoryScope current(scratch.path() / row.current);

  const std::optional<ProbeRecord> record = RunProbe(given, scratch.path() / "record");
  ASSERT_TRUE(record) << "no process for " << given;
  EXPECT_EQ(record->args, std::vector<std::string>{given});
  EXPECT_EQ(record->cwd, Canonical(scratch.path() / row.working));
  EXPECT_EQ(record->policy, SCHED_OTHER);
  // Nothing a shell would have acted on ran.
  EXPECT_FALSE(fs::exists(scratch.path() / row.current / "pwned"));
  EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
}

const PathRow kPathRows[] = {
    {"Absolute", "bin/probe", "work", "@/bin/probe", "bin"},
    {"AbsoluteWithBlanks", "my apps/the probe", "work", "@/my apps/the probe", "my apps"},
    {"ShellSemicolonAndCommandSubstitution", "odd;dir/probe $(touch pwned);touch pwned", "work",
     "@/odd;dir/probe $(touch pwned);touch pwned", "odd;dir"},
    {"BackquotesAndRedirection", "q/`touch pwned` > pwned", "work", "@/q/`touch pwned` > pwned", "q"},
    {"RelativeTakenFromOurDirectory", "work/sub dir/probe", "work", "sub dir/probe", "work/sub dir"},
    {"RelativeWithDot", "work/probe", "work", "./probe", "work"},
    {"RelativeWithParent", "other/probe", "work", "../other/probe", "other"},
};
INSTANTIATE_TEST_SUITE_P(Paths, StartProcessPaths, testing::ValuesIn(kPathRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartProcess, APathWithoutDirectoryIsSearchedInPathAndStartsInOurDirectory) {
  ScratchDirectory scratch;
  scratch.AddProbe("bin/tardix-launch-probe");
  fs::create_directories(scratch.path() / "work");
  PathVariable path((scratch.path() / "empty").string() + ":" + (scratch.path() / "bin").string());
  CurrentDirectoryScope current(scratch.path() / "work");

  const std::optional<ProbeRecord> record = RunProbe("tardix-launch-probe", scratch.path() / "record");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, std::vector<std::string>{"tardix-launch-probe"});
  EXPECT_EQ(record->cwd, Canonical(scratch.path() / "work"));
}

TEST(StartProcess, APathWithoutDirectoryIsNotTakenFromOurDirectoryUnlessPathSaysSo) {
  // The shell's command search looks only where PATH points.
  ScratchDirectory scratch;
  scratch.AddProbe("work/tardix-launch-probe");
  PathVariable path((scratch.path() / "bin").string());
  CurrentDirectoryScope current(scratch.path() / "work");
  EXPECT_FALSE(StartProcess("tardix-launch-probe"));
}

TEST(StartProcess, GivesNoProcessForWhatCannotRun) {
  ScratchDirectory scratch;
  scratch.Touch("not-executable");
  chmod((scratch.path() / "not-executable").c_str(), 0644);
  fs::create_directories(scratch.path() / "a directory");
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"missing file", (scratch.path() / "missing").string()},
      {"no execute permission", (scratch.path() / "not-executable").string()},
      {"a directory", (scratch.path() / "a directory").string()},
      {"missing name searched in PATH", "tardix-no-such-program-anywhere"},
      {"empty path", ""},
      {"below a file", (scratch.path() / "not-executable" / "probe").string()},
  };
  for (const auto& row : rows) EXPECT_FALSE(StartProcess(row.path)) << row.name;
}

TEST(StartProcess, ChildInheritsNoDescriptorNoBlockedSignalAndNoIgnoredInternalSignal) {
  ScratchDirectory scratch;
  const fs::path probe = scratch.AddProbe("probe");
  // A descriptor opened without close-on-exec, a blocked signal in the
  // calling thread, and an ignored signal of the ones the program handles:
  // each would pass through a plain fork and exec.
  const int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_action {};
  sigaction(SIGRTMIN + 2, &ignore, &old_action);

  const std::optional<ProbeRecord> record = RunProbe(probe.string(), scratch.path() / "record");

  sigaction(SIGRTMIN + 2, &old_action, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  close(leaky);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->blocked);
  EXPECT_TRUE(record->sigdefault);
  std::stringstream fds(record->fds);
  std::string fd;
  while (std::getline(fds, fd, ',')) EXPECT_LE(std::stoi(fd), 2) << "inherited descriptor " << fd;
}

TEST(StartProcess, ARealtimeCreatorStartsAProgramWithNormalScheduling) {
  ScratchDirectory scratch;
  const fs::path probe = scratch.AddProbe("probe");
  std::optional<ProbeRecord> record;
  bool realtime = false;
  // A thread of its own, so the test's main thread keeps its scheduling.
  std::thread creator([&] {
    sched_param param{};
    param.sched_priority = 1;
    // Without SCHED_RESET_ON_FORK: a plain fork would pass FIFO on.
    realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    if (realtime) record = RunProbe(probe.string(), scratch.path() / "record");
  });
  creator.join();
  if (!realtime) GTEST_SKIP() << "realtime scheduling refused (needs CAP_SYS_NICE or RLIMIT_RTPRIO)";
  ASSERT_TRUE(record);
  EXPECT_EQ(record->policy, SCHED_OTHER);
}

TEST(WaitForProcess, ReturnsAfterTheEndAndLeavesNoZombie) {
  ScratchDirectory scratch;
  const fs::path probe = scratch.AddProbe("probe");
  ProbeEnvironment environment(scratch.path() / "record", scratch.path() / "release");
  const std::optional<ProcessHandle> process = StartProcess(probe.string());
  ASSERT_TRUE(process);
  ASSERT_TRUE(AwaitRecord(scratch.path() / "record"));
  // Still running: not yet reaped, so waitpid without waiting finds it.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, process->pid, &info, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(info.si_pid, 0) << "the probe ended before it was released";

  scratch.Touch("release");
  WaitForProcess(*process);
  errno = 0;
  EXPECT_EQ(waitpid(process->pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "the process was not reaped";
}

TEST(LaunchDirectory, IsTheAbsoluteDirectoryPartUpToTheLastSlash) {
  const struct {
    const char* path;
    const char* current;
    const char* expected;
  } rows[] = {
      {"/usr/bin/program", "/home/user", "/usr/bin/"},
      {"/program", "/home/user", "/"},
      {"apps/program", "/home/user", "/home/user/apps/"},
      {"apps/program", "/home/user/", "/home/user/apps/"},
      {"./program", "/srv", "/srv/./"},
      {"a b/c d/program", "/x", "/x/a b/c d/"},
      {"program", "/home/user", ""},
      {"dir/", "/", "/dir/"},
  };
  for (const auto& row : rows) EXPECT_EQ(LaunchDirectory(row.path, row.current), row.expected) << row.path;
}

}  // namespace
}  // namespace tardix::platform
