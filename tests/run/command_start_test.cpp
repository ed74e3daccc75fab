// tardix-run starts its command without waiting for its look at every
// other process's threads: on a machine crowded with threads (and a
// running load elsewhere, whose notice must still come, its name escaped),
// the time from tardix-run's exec to the command's first moment stays
// about what it is on a quiet machine. The figures are printed; the bench
// measures them precisely.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/run/tardix_run_runner.h"
#include "tests/support/command_probe_files.h"
#include "tests/support/scratch_folder.h"

namespace tardix::run_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AwaitFile;
using testing_support::ScratchFolder;

const std::string kThreadCrowd = THREAD_CROWD_PATH;
// Enough threads that reading them all takes a noticeable while.
constexpr int kCrowdThreads = 4000;
// The name the crowd gives itself: it would turn a terminal red.
const std::string kCrowdName = "\x1b[31mcrowd";

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The crowd of threads, ended with the test.
class ThreadCrowd {
 public:
  explicit ThreadCrowd(const fs::path& folder) {
    const std::string ready = (folder / "crowd.ready").string();
    std::vector<std::string> words = {kThreadCrowd, std::to_string(kCrowdThreads), ready, kCrowdName};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kThreadCrowd.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ready_ = pid_ > 0 && AwaitFile(ready);
  }
  ~ThreadCrowd() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  ThreadCrowd(const ThreadCrowd&) = delete;
  ThreadCrowd& operator=(const ThreadCrowd&) = delete;
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Seconds from just before tardix-run's spawn to its command's first
// moment; the command then waits `linger` seconds. Negative when the run
// failed.
double StartDelay(const fs::path& folder, const std::string& linger, std::string& err) {
  const fs::path stamp = folder / "stamp";
  fs::remove(stamp);
  const std::string script = "\"$0\" stamp \"$1\" && sleep " + linger;
  const long long before = MonotonicNanoseconds();
  TardixRun run({"-f", "0", "--", "/bin/sh", "-c", script, kProbe, stamp.string()}, folder);
  const int status = run.Wait();
  err = run.Err();
  if (ExitCode(status) != 0) return -1;
  const std::string text = ReadText(stamp);
  if (text.empty()) return -1;
  return static_cast<double>(std::stoll(text) - before) / 1e9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST(CommandStart, IsNotDelayedByTheLookAtEveryThread) {
  ScratchFolder scratch;
  std::string err;
  std::vector<double> quiet;
  for (int i = 0; i < 5; ++i) {
    quiet.push_back(StartDelay(scratch.path(), "0", err));
    ASSERT_GE(quiet.back(), 0) << err;
  }

  ThreadCrowd crowd(scratch.path());
  ASSERT_TRUE(crowd.ready()) << "the thread crowd did not start";
  std::vector<double> crowded;
  for (int i = 0; i < 5; ++i) {
    crowded.push_back(StartDelay(scratch.path(), "0", err));
    ASSERT_GE(crowded.back(), 0) << err;
  }
  const double quiet_start = Median(quiet);
  const double crowded_start = Median(crowded);
  std::printf("command start after tardix-run's exec: %.1f ms on a quiet machine, %.1f ms with %d more threads "
              "and a running load elsewhere (medians of 5)\n",
              quiet_start * 1e3, crowded_start * 1e3, kCrowdThreads);
  // Looked for before the start, the other load alone cost 100 ms (two
  // looks a tenth of a second apart) and reading the threads as much
  // again (about 200 ms added in all, measured); the bound leaves room for
  // a shared machine's noise (medians move by 50 ms here).
  EXPECT_LT(crowded_start - quiet_start, 0.1) << "quiet " << quiet_start << " s, crowded " << crowded_start << " s";

  // The notice still comes, the crowd's name escaped, also for a command
  // that ends before the look does.
  StartDelay(scratch.path(), "0", err);
  const std::string shown = "another load is running (\\e[31mcrowd, process " + std::to_string(crowd.pid()) + ")";
  EXPECT_NE(err.find(shown), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
}

}  // namespace
}  // namespace tardix::run_test
