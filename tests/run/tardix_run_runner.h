// Starting the real tardix-run from a test, its output caught in files,
// and what /proc tells about it while it runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/realtime_privilege.h"

extern char** environ;

namespace tardix::run_test {

inline const std::string kTardixRun = TARDIX_RUN_PATH;
inline const std::string kProbe = COMMAND_PROBE_PATH;

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One tardix-run process, started with `args`, standard output and error
// going to files in `folder`, in `folder` as its working directory.
class TardixRun {
 public:
  TardixRun(const std::vector<std::string>& args, const std::filesystem::path& folder)
      : out_(folder / "tardix-run.out"), err_(folder / "tardix-run.err") {
    std::vector<std::string> words = {kTardixRun};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (posix_spawn(&pid_, kTardixRun.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TardixRun() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  TardixRun(const TardixRun&) = delete;
  TardixRun& operator=(const TardixRun&) = delete;

  pid_t pid() const { return pid_; }

  // The raw wait status (wait(2)).
  int Wait() {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    return status_;
  }
  std::string Out() const { return ReadText(out_); }
  std::string Err() const { return ReadText(err_); }

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

// The exit code of a tardix-run that exited on its own, or -1 - the signal
// that ended it (as it ends by the signal that ended its command).
inline int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -1 - WTERMSIG(status);
  return -1000;
}

// The lines of standard error that are not the scheduling notice (the
// notice names realtime scheduling, which a test may or may not get).
inline std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const bool notice = line.rfind("tardix: realtime scheduling", 0) == 0 ||
                        line.rfind("tardix-run: realtime scheduling", 0) == 0;
    if (!notice) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Each line of /proc/PID/task/*/FILE for the threads named tardix-load/N.
template <typename Use>
void ForEachLoadThread(pid_t pid, Use use) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("tardix-load/", 0) == 0) use(task.path());
  }
}

// The load threads tardix-run `pid` has now.
inline int LoadThreads(pid_t pid) {
  int count = 0;
  ForEachLoadThread(pid, [&](const std::filesystem::path&) { ++count; });
  return count;
}

// The processor time its load threads have used, in clock ticks (proc(5):
// fields 14 and 15 of each thread's stat).
inline long LoadTicks(pid_t pid) {
  long ticks = 0;
  ForEachLoadThread(pid, [&](const std::filesystem::path& task) {
    const std::string line = ReadText(task / "stat");
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // State is field 3; utime and stime are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
      if (number >= 14) ticks += std::stol(field);
    }
  });
  return ticks;
}

// The state letter of a process (proc(5): R, S, T for stopped, Z...), or
// 0 when it is gone.
inline char ProcessState(pid_t pid) {
  const std::string line = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Waits until `holds` is true; false when `limit` passed first. The limit
// only ends a test whose awaited state never came.
template <typename Condition>
bool AwaitState(Condition holds, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits until tardix-run has reported with --verbose what it obtained: its
// load threads exist from then on until it exits.
inline bool AwaitVerboseLine(const TardixRun& run) {
  return AwaitState([&] { return run.Err().find("processors loaded") != std::string::npos; });
}

// The nice level, as text, of a command tardix-run starts when it was
// started at nice `base`: `base` where the load gets raised scheduling
// (this process may take realtime itself: root, CAP_SYS_NICE, an rtprio
// limit), 19 where it can get none (no system bus, so no RealtimeKit
// either). Where only RealtimeKit can tell, its answer is in tardix-run's
// notice `err`.
inline std::string ExpectedCommandNice(int base, const std::string& err) {
  if (testing_support::Privileged()) return std::to_string(base);
  const bool bus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS") != nullptr ||
                   std::filesystem::exists("/run/dbus/system_bus_socket");
  if (!bus) return "19";
  return err.find("realtime scheduling refused") != std::string::npos ? "19" : std::to_string(base);
}

}  // namespace tardix::run_test
