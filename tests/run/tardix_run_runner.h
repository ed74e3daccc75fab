// Starting the real tardix-run from a test, its output caught in files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
// that killed it (tardix-run itself must never die of a signal here).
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
    if (line.rfind("tardix: realtime scheduling", 0) != 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace tardix::run_test
