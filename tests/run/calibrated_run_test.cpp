// The real tardix-run with --slower, --speed and --calibrate: a target
// beyond the machine refused with 125 and its limit named, the -v line, no
// load at all for --slower 1, a calibration cut short by a signal, and a
// CPU-bound command really running about as many times slower as asked.
// The calibration's cache goes to a folder of the suite's own.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/run/tardix_run_runner.h"
#include "tests/support/command_probe_files.h"
#include "tests/support/scratch_folder.h"

namespace tardix::run_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadProbeFile;
using testing_support::ScratchFolder;

// Every tardix-run here caches its calibration in one folder of the
// suite's, never in the user's own cache.
class CalibratedRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cache_ = new ScratchFolder("tardix-calibrated-cache");
    const char* old = std::getenv("XDG_CACHE_HOME");
    if (old != nullptr) old_cache_ = new std::string(old);
    setenv("XDG_CACHE_HOME", cache_->path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (old_cache_ != nullptr) {
      setenv("XDG_CACHE_HOME", old_cache_->c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    delete old_cache_;
    old_cache_ = nullptr;
    delete cache_;
    cache_ = nullptr;
  }
  static const fs::path& CacheFolder() { return cache_->path(); }

 private:
  static inline ScratchFolder* cache_ = nullptr;
  static inline std::string* old_cache_ = nullptr;
};

// The last line of standard error that is not the scheduling notice.
std::string LastMessage(const std::string& err) {
  const std::vector<std::string> lines = MessageLines(err);
  return lines.empty() ? std::string() : lines.back();
}

TEST_F(CalibratedRun, ATargetBeyondTheMachineGives125NamingTheLimitAndTheCommandNeverRuns) {
  ScratchFolder scratch;
  const std::string ran = (scratch.path() / "ran").string();
  const struct {
    std::vector<std::string> args;
    const char* starts;   // the refusal's beginning
    const char* follows;  // what must come after it on the same line
  } rows[] = {
      {{"--slower=100000", "--", kProbe, "record", ran}, "tardix-run: cannot run 100000x slower: this machine can slow a program down at most ", "x here"},
      {{"--speed=1", "--", kProbe, "record", ran}, "tardix-run: cannot run at 1 MHz (", " MHz) here"},
      {{"--speed=1000000", "--", kProbe, "record", ran}, "tardix-run: cannot run at 1000000 MHz: this processor runs at ", " MHz, and tardix-run only slows it down"},
      // A figure given is named as given, not rounded to what it is not.
      {{"--speed=0.001", "--", kProbe, "record", ran}, "tardix-run: cannot run at 0.001 MHz (", " MHz) here"},
      {{"--slower=20.0000000001", "--", kProbe, "record", ran}, "tardix-run: cannot run 20.0000000001x slower: ", "x here"},
  };
  for (const auto& row : rows) {
    TardixRun run(row.args, scratch.path());
    EXPECT_EQ(ExitCode(run.Wait()), 125) << run.Err();
    const std::string message = LastMessage(run.Err());
    EXPECT_EQ(message.rfind(row.starts, 0), 0u) << message;
    EXPECT_NE(message.find(row.follows), std::string::npos) << message;
    EXPECT_EQ(run.Out(), "");
    EXPECT_FALSE(fs::exists(ran)) << "the command ran";
  }
  // The clock --speed measured is kept with the curves, for the next run.
  std::ifstream cache(CacheFolder() / "tardix" / "calibrated-speed.txt");
  const std::string text((std::istreambuf_iterator<char>(cache)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(std::regex_search(text, std::regex("\nclock_mhz: [0-9]+(\\.[0-9]+)?\n"))) << text;
}

TEST_F(CalibratedRun, VerboseNamesTheTargetTheDutyAndWhatCalibrationMeasured) {
  ScratchFolder scratch;
  const struct {
    std::vector<std::string> args;
    const char* line;  // a regular expression for the -v line
  } rows[] = {
      {{"-v", "--slower", "2", "--", kProbe, "exit", "0"},
       "tardix-run: .+, target 2x slower, duty [0-9]+\\.[0-9] %, calibration measured [0-9.]+x slower at duty "
       "[0-9]+\\.[0-9] %, [0-9]+ processors? loaded"},
      {{"-v", "--slower=1", "--", kProbe, "exit", "0"}, "tardix-run: .+, target 1x slower: no load"},
  };
  for (const auto& row : rows) {
    TardixRun run(row.args, scratch.path());
    EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Err();
    const std::string line = LastMessage(run.Err());
    EXPECT_TRUE(std::regex_match(line, std::regex(row.line))) << line;
  }
}

TEST_F(CalibratedRun, SlowerOneRunsNoLoadAndTheCommandAtItsOwnNiceLevel) {
  ScratchFolder scratch;
  TardixRun run({"--slower=1", "--", kProbe, "load-time", (scratch.path() / "load").string(), "0.5"}, scratch.path());
  ASSERT_EQ(ExitCode(run.Wait()), 0) << run.Err();
  const auto load = ReadProbeFile(scratch.path() / "load");
  ASSERT_TRUE(load);
  EXPECT_LT(std::atof(load->Value("seconds").c_str()), 0.02) << "the load threads computed";

  TardixRun record({"--slower=1", "--", kProbe, "record", (scratch.path() / "record").string()}, scratch.path());
  ASSERT_EQ(ExitCode(record.Wait()), 0) << record.Err();
  const auto recorded = ReadProbeFile(scratch.path() / "record");
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->Value("nice"), "0") << "no load to stay below";
}

TEST_F(CalibratedRun, CalibrateAloneMeasuresWritesTheCacheAndNamesTheLimits) {
  ScratchFolder scratch;
  TardixRun run({"--calibrate"}, scratch.path());
  EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Err();
  EXPECT_TRUE(std::regex_match(run.Out(), std::regex("tardix-run: calibrated in [0-9.]+ s on a quiet machine: at most [0-9.]+x "
                                                     "slower for a program of one thread, [0-9.]+x for one thread "
                                                     "per processor.*\n")))
      << run.Out();
  std::error_code error;
  EXPECT_TRUE(fs::exists(CacheFolder() / "tardix", error)) << "nothing cached in " << CacheFolder();
  EXPECT_FALSE(fs::is_empty(CacheFolder() / "tardix", error));
}

// Stopped and continued while it calibrates, as a job-control shell or a
// debugger would: the calibration fails saying so and leaves the cache as
// it was, and the next calibration, left alone, is believed.
TEST_F(CalibratedRun, AStopDuringCalibrationIsRefusedAndNothingIsCached) {
  ScratchFolder scratch;
  const fs::path cache = CacheFolder() / "tardix" / "calibrated-speed.txt";
  std::error_code error;
  fs::remove(cache, error);
  TardixRun run({"--calibrate"}, scratch.path());
  ASSERT_TRUE(AwaitState([&] { return run.Err().find("calibrating") != std::string::npos; })) << run.Err();
  usleep(1'000'000);
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  usleep(400'000);
  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  EXPECT_EQ(ExitCode(run.Wait()), 125) << run.Out();
  EXPECT_TRUE(std::regex_search(run.Err(), std::regex("tardix-run: calibration failed: it was stopped for 0\\.[3-9][0-9] s "
                                                      "while it measured \\(Ctrl\\+Z, a signal or a debugger\\); not "
                                                      "cached\n")))
      << run.Err();
  EXPECT_EQ(run.Out(), "");
  EXPECT_FALSE(fs::exists(cache, error)) << "a disturbed calibration was cached";

  TardixRun again({"--calibrate"}, scratch.path());
  EXPECT_EQ(ExitCode(again.Wait()), 0) << again.Err();
  EXPECT_TRUE(fs::exists(cache, error));
}

TEST_F(CalibratedRun, ASignalDuringCalibrationEndsTheRunByItBeforeTheCommand) {
  ScratchFolder scratch;
  const fs::path ran = scratch.path() / "ran";
  TardixRun run({"--calibrate", "--slower=3", "--", kProbe, "record", ran.string()}, scratch.path());
  ASSERT_TRUE(AwaitState([&] { return run.Err().find("calibrating") != std::string::npos; })) << run.Err();
  kill(run.pid(), SIGTERM);
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(ExitCode(run.Wait()), -1 - SIGTERM) << run.Err();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 3.0)
      << "the calibration went on";
  EXPECT_FALSE(fs::exists(ran)) << "the command ran";
}

// The wall time of the probe's fixed work run alone, in seconds; 0 when it
// did not report.
double AloneSeconds(const fs::path& folder, long units) {
  const std::string out = (folder / "alone").string();
  const std::string unit_text = std::to_string(units);
  std::vector<std::string> words = {kProbe, "work", out, unit_text};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, kProbe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const auto record = ReadProbeFile(out);
  fs::remove(out);
  return record ? std::atof(record->Value("wall").c_str()) : 0;
}

// The one real scenario: a CPU-bound command asked to run 3 times slower
// lands in a wide band around it; precision belongs to the bench.
TEST_F(CalibratedRun, ACpuBoundCommandRunsAboutThreeTimesSlower) {
  ScratchFolder scratch;
  // About half a second of work alone on this machine.
  const double probe_seconds = AloneSeconds(scratch.path(), 2000);
  ASSERT_GT(probe_seconds, 0);
  const long units = std::max(2000L, static_cast<long>(2000 * 0.5 / probe_seconds));

  const double before = AloneSeconds(scratch.path(), units);
  TardixRun run({"-q", "--slower=3", "--", kProbe, "work", (scratch.path() / "loaded").string(), std::to_string(units)},
                scratch.path());
  const int status = ExitCode(run.Wait());
  if (status == 125 && run.Err().find("cannot run 3x slower") != std::string::npos) {
    GTEST_SKIP() << "this machine cannot reach 3x here: " << run.Err();
  }
  ASSERT_EQ(status, 0) << run.Err();
  const double after = AloneSeconds(scratch.path(), units);
  const auto loaded = ReadProbeFile(scratch.path() / "loaded");
  ASSERT_TRUE(loaded);
  ASSERT_GT(before, 0);
  ASSERT_GT(after, 0);
  const double slowdown = std::atof(loaded->Value("wall").c_str()) / ((before + after) / 2);
  EXPECT_GE(slowdown, 2.0) << "alone " << before << " s and " << after << " s, loaded " << loaded->Value("wall");
  EXPECT_LE(slowdown, 4.5) << "alone " << before << " s and " << after << " s, loaded " << loaded->Value("wall");
}

}  // namespace
}  // namespace tardix::run_test
