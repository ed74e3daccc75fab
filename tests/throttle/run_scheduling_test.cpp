// The scheduling of the real tardix-run, as root (direct realtime): its own
// thread above the load whatever the mode, and a runtime limit it was
// started with (prlimit, or a terminal opened from a program RealtimeKit
// served) ends in a fallback with a notice, never in SIGXCPU.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/realtime_privilege.h"

namespace tardix {
namespace {

using testing_support::Privileged;

bool CanRun(const char* program) {
  return access(program, X_OK) == 0;
}

// A started program whose standard error is read to its end.
struct Started {
  pid_t pid = -1;
  int error_pipe = -1;
};

Started Start(const std::vector<std::string>& argv) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  return {pid, pipe_ends[0]};
}

// Reads standard error to its end and waits for the program; its status.
int Finish(const Started& started, std::string& error_output) {
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(started.error_pipe, buffer, sizeof buffer)) > 0) error_output.append(buffer, got);
  close(started.error_pipe);
  int status = 0;
  waitpid(started.pid, &status, 0);
  return status;
}

std::string Ending(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

// The realtime priority of thread `tid` (0: normal scheduling).
int RealtimePriority(pid_t tid) {
  const int policy = sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;
  if (policy != SCHED_FIFO && policy != SCHED_RR) return 0;
  sched_param param{};
  sched_getparam(tid, &param);
  return param.sched_priority;
}

// The load threads of process `pid`, by their names.
std::vector<pid_t> LoadThreads(pid_t pid) {
  std::vector<pid_t> threads;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(task.c_str());
  if (dir == nullptr) return threads;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(task + "/" + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("tardix-load", 0) == 0) threads.push_back(static_cast<pid_t>(std::stoi(entry->d_name)));
  }
  closedir(dir);
  return threads;
}

TEST(RunScheduling, TheControlThreadRunsAboveTheLoadUnderDirectRealtime) {
  if (!Privileged()) GTEST_SKIP() << "direct realtime needs root or CAP_SYS_NICE";
  const Started run = Start({TARDIX_RUN_PATH, "-f", "10", "--for=2"});
  ASSERT_GT(run.pid, 0);
  // The main thread asks for the levels first thing; read them once every
  // load thread is realtime (the levels are set by id, before the load starts).
  int control = 0;
  std::vector<int> loads;
  for (int wait = 0; wait < 1500; ++wait) {
    std::vector<int> levels;
    for (const pid_t thread : LoadThreads(run.pid)) levels.push_back(RealtimePriority(thread));
    if (!levels.empty() && std::find(levels.begin(), levels.end(), 0) == levels.end()) {
      control = RealtimePriority(run.pid);
      loads = levels;
      if (control > 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string error_output;
  const int status = Finish(run, error_output);
  ASSERT_FALSE(loads.empty()) << "no realtime load threads seen; " << error_output;
  EXPECT_EQ(control, 31) << error_output;
  for (const int load : loads) EXPECT_EQ(load, 25);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status) << "; " << error_output;
}

TEST(RunScheduling, AnInheritedRuntimeLimitEndsInAFallbackNotInSigxcpu) {
  if (!Privileged()) GTEST_SKIP() << "direct realtime needs root or CAP_SYS_NICE";
  const char* prlimit = "/usr/bin/prlimit";
  if (!CanRun(prlimit)) GTEST_SKIP() << "prlimit (util-linux) is missing";
  // 5 ms, far below the load's stretches between pauses at factor 98.
  const Started run = Start({prlimit, "--rttime=5000:200000", TARDIX_RUN_PATH, "-f", "98", "--for=1"});
  ASSERT_GT(run.pid, 0);
  std::string error_output;
  const int status = Finish(run, error_output);
  ASSERT_TRUE(WIFEXITED(status)) << Ending(status) << "; " << error_output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << error_output;
  EXPECT_NE(error_output.find(": a realtime thread ran too long without a pause and now runs at normal priority"),
            std::string::npos)
      << error_output;
}

}  // namespace
}  // namespace tardix
