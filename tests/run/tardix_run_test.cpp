// The real tardix-run with the command probe as its command: exit statuses,
// exact arguments, bad command lines, signals passed on, --for, and the
// load really running while the command does.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/run/tardix_run_runner.h"
#include "tests/support/command_probe_files.h"
#include "tests/support/scratch_folder.h"

namespace tardix::run_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AwaitFile;
using testing_support::ReadProbeFile;
using testing_support::ScratchFolder;
using Clock = std::chrono::steady_clock;

// The load threads tardix-run `pid` has now (named tardix-load/N).
int LoadThreads(pid_t pid) {
  int count = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("tardix-load/", 0) == 0) ++count;
  }
  return count;
}

struct StatusRow {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the probe
  int status;
  const char* message;  // a line standard error must hold, or empty for none
};

std::vector<std::string> WithProbe(const std::vector<std::string>& args) {
  std::vector<std::string> result;
  for (const std::string& arg : args) result.push_back(arg == "@" ? kProbe : arg);
  return result;
}

class CommandStatus : public testing::TestWithParam<StatusRow> {};

TEST_P(CommandStatus, IsPassedBackAsShellsDo) {
  const StatusRow& row = GetParam();
  ScratchFolder scratch;
  std::ofstream(scratch.path() / "data-file") << "not a program\n";
  chmod((scratch.path() / "data-file").c_str(), 0644);
  fs::create_directories(scratch.path() / "a-directory");

  TardixRun run(WithProbe(row.args), scratch.path());
  ASSERT_GT(run.pid(), 0);
  EXPECT_EQ(ExitCode(run.Wait()), row.status);
  const std::vector<std::string> lines = MessageLines(run.Err());
  if (*row.message == '\0') {
    EXPECT_TRUE(lines.empty()) << run.Err();
  } else {
    ASSERT_EQ(lines.size(), 1u) << run.Err();
    EXPECT_EQ(lines.front(), row.message);
  }
}

const StatusRow kStatusRows[] = {
    {"Success", {"-f", "10", "--", "@", "exit", "0"}, 0, ""},
    {"ExitCode3", {"-f", "10", "@", "exit", "3"}, 3, ""},
    {"ExitCode255AtTheDefaultFactor", {"@", "exit", "255"}, 255, ""},
    {"DeathBySegmentationFault", {"--factor=10", "--", "@", "segfault"}, 139, ""},
    {"NotFoundOnPath", {"-f", "10", "tardix-no-such-command-here", "x"}, 127,
     "tardix-run: tardix-no-such-command-here: command not found"},
    {"MissingFile", {"-f", "10", "./missing"}, 127, "tardix-run: ./missing: No such file or directory"},
    {"NoExecutePermission", {"-f", "10", "./data-file"}, 126, "tardix-run: ./data-file: Permission denied"},
    {"ADirectory", {"-f", "10", "./a-directory"}, 126, "tardix-run: ./a-directory: Permission denied"},
};
INSTANTIATE_TEST_SUITE_P(Rows, CommandStatus, testing::ValuesIn(kStatusRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TardixRun, GivesTheCommandExactlyItsArgumentsInOurDirectoryAtNormalScheduling) {
  ScratchFolder scratch;
  const std::vector<std::string> args = {
      "two words", "\"double\"", "'single'", "a;touch pwned", "$(touch pwned)", "`touch pwned`",
      "", "*", "> pwned", "-f", "--", "--factor=3", "new\nline",
  };
  std::vector<std::string> command = {"-f", "20", "--", kProbe, "record", (scratch.path() / "record").string()};
  command.insert(command.end(), args.begin(), args.end());

  TardixRun run(command, scratch.path());
  ASSERT_EQ(ExitCode(run.Wait()), 0) << run.Err();
  const auto record = ReadProbeFile(scratch.path() / "record");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, args);
  EXPECT_EQ(record->Value("cwd"), fs::canonical(scratch.path()).string());
  EXPECT_EQ(record->Value("policy"), std::to_string(SCHED_OTHER));
  // Without realtime levels the load runs at normal priority, and the
  // command below it at nice 19; with them, at nice 0 below the realtime load.
  const bool refused = run.Err().find("tardix: realtime scheduling refused") != std::string::npos;
  EXPECT_EQ(record->Value("nice"), refused ? "19" : "0") << run.Err();
  EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
}

struct BadRow {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the probe's record command
  const char* message;
};

class BadArguments : public testing::TestWithParam<BadRow> {};

TEST_P(BadArguments, GiveStatus2AndOneLineNamingTheProblem) {
  const BadRow& row = GetParam();
  ScratchFolder scratch;
  std::vector<std::string> args;
  for (const std::string& arg : row.args) {
    if (arg == "@") {
      args.insert(args.end(), {kProbe, "record", (scratch.path() / "ran").string()});
    } else {
      args.push_back(arg);
    }
  }
  TardixRun run(args, scratch.path());
  EXPECT_EQ(ExitCode(run.Wait()), 2);
  const std::string err = run.Err();
  EXPECT_EQ(err, std::string(row.message) + "\n");
  EXPECT_EQ(run.Out(), "");
  EXPECT_FALSE(fs::exists(scratch.path() / "ran")) << "the command ran";
}

const BadRow kBadRows[] = {
    {"NegativeWithLetters", {"-f", "-5x", "@"}, "tardix-run: invalid factor '-5x': expected a whole number from 0 to 98"},
    {"AboveTheMaximum", {"-f", "99", "@"}, "tardix-run: invalid factor '99': expected a whole number from 0 to 98"},
    {"Letters", {"--factor=abc", "@"}, "tardix-run: invalid factor 'abc': expected a whole number from 0 to 98"},
    {"Empty", {"--factor=", "@"}, "tardix-run: invalid factor '': expected a whole number from 0 to 98"},
    {"Fraction", {"-f", "5.0", "@"}, "tardix-run: invalid factor '5.0': expected a whole number from 0 to 98"},
    {"LeadingBlank", {"-f", " 5", "@"}, "tardix-run: invalid factor ' 5': expected a whole number from 0 to 98"},
    {"PlusSign", {"-f", "+5", "@"}, "tardix-run: invalid factor '+5': expected a whole number from 0 to 98"},
    {"Hexadecimal", {"-f", "0x10", "@"}, "tardix-run: invalid factor '0x10': expected a whole number from 0 to 98"},
    {"FactorWithoutValue", {"-f"}, "tardix-run: option '-f' requires an argument"},
    {"UnknownLongOption", {"--bogus", "@"}, "tardix-run: unknown option '--bogus'"},
    {"UnknownShortOption", {"-x", "@"}, "tardix-run: unknown option '-x'"},
    {"HelpWithAValue", {"--help=1"}, "tardix-run: option '--help=1' takes no argument"},
    {"NothingAtAll", {}, "tardix-run: no command given (and no --for=SECONDS); see tardix-run --help"},
    {"OnlyAFactor", {"-f", "20"}, "tardix-run: no command given (and no --for=SECONDS); see tardix-run --help"},
    {"SecondsNotANumber", {"--for=abc"}, "tardix-run: invalid --for 'abc': expected seconds as a decimal number, such as 2 or 0.5"},
    {"NegativeSeconds", {"--for=-1"}, "tardix-run: invalid --for '-1': expected seconds as a decimal number, such as 2 or 0.5"},
    {"SecondsWithExponent", {"--for=1e3"}, "tardix-run: invalid --for '1e3': expected seconds as a decimal number, such as 2 or 0.5"},
    {"ForWithACommand", {"--for=1", "@"}, "tardix-run: --for takes no command, but '" COMMAND_PROBE_PATH "' was given"},
};
INSTANTIATE_TEST_SUITE_P(Rows, BadArguments, testing::ValuesIn(kBadRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TardixRun, HelpPrintsTheUsageAndVersionTheProductVersion) {
  ScratchFolder scratch;
  TardixRun help({"--help", "--bogus"}, scratch.path());
  EXPECT_EQ(ExitCode(help.Wait()), 0);
  EXPECT_EQ(help.Out().rfind("Usage: tardix-run [-f N | --factor=N] [--] COMMAND [ARG...]\n", 0), 0u) << help.Out();
  EXPECT_NE(help.Out().find("--for=SECONDS"), std::string::npos);
  EXPECT_EQ(help.Err(), "");

  TardixRun version({"--version"}, scratch.path());
  EXPECT_EQ(ExitCode(version.Wait()), 0);
  EXPECT_EQ(version.Out(), "tardix-run (Tardix) " TARDIX_PRODUCT_VERSION "\n");
}

struct SignalRow {
  const char* name;
  int signal;
  const char* counted;
};

class SentSignal : public testing::TestWithParam<SignalRow> {};

TEST_P(SentSignal, ReachesTheCommandOnceAndTheLoadEndsWithIt) {
  const SignalRow& row = GetParam();
  ScratchFolder scratch;
  TardixRun run({"-f", "20", "--", kProbe, "count-signals", (scratch.path() / "ready").string(),
                 (scratch.path() / "counts").string()},
                scratch.path());
  ASSERT_TRUE(AwaitFile(scratch.path() / "ready")) << run.Err();
  EXPECT_GT(LoadThreads(run.pid()), 0) << "no load thread while the command runs";

  kill(run.pid(), row.signal);
  // The command counted one signal and exited with the count; tardix-run
  // passed that on instead of dying of the signal itself.
  EXPECT_EQ(ExitCode(run.Wait()), 1) << run.Err();
  const auto counts = ReadProbeFile(scratch.path() / "counts");
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->Value(row.counted), "1");
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(run.pid()))) << "tardix-run is still there";
}

const SignalRow kSignalRows[] = {
    {"Terminate", SIGTERM, "SIGTERM"},
    {"Interrupt", SIGINT, "SIGINT"},
    {"HangUp", SIGHUP, "SIGHUP"},
};
INSTANTIATE_TEST_SUITE_P(Rows, SentSignal, testing::ValuesIn(kSignalRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TardixRun, ACommandKilledByThePassedOnSignalGives128PlusItsNumber) {
  ScratchFolder scratch;
  TardixRun run({"-f", "20", kProbe, "await-signal", (scratch.path() / "ready").string()}, scratch.path());
  ASSERT_TRUE(AwaitFile(scratch.path() / "ready")) << run.Err();
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(ExitCode(run.Wait()), 128 + SIGTERM) << run.Err();
}

// Runs tardix-run with the probe counting signals in a session of its own
// whose controlling terminal is a new pseudo-terminal, as a shell runs a
// command in the foreground, and types Ctrl+C on it. Returns tardix-run's
// wait status and the probe's counts; none when no terminal was to be had.
struct TerminalRun {
  bool started = false;
  int status = 0;
  std::optional<testing_support::ProbeFile> counts;
};

std::optional<TerminalRun> CtrlCOnTerminal(const fs::path& folder, bool command_in_own_group) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    return std::nullopt;
  }
  const std::string terminal = ptsname(master);
  const fs::path ready = folder / "ready";
  const fs::path counts = folder / "counts";
  // At factor 0 the spinning probe is on a processor when Ctrl+C comes and
  // takes it at once.
  std::vector<std::string> words = {kTardixRun, "-f", "0", "--", kProbe, "count-signals", ready.string(),
                                    counts.string()};
  if (command_in_own_group) words.push_back("own-group");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  TerminalRun run;
  const pid_t child = fork();
  if (child < 0) {
    close(master);
    return run;
  }
  if (child == 0) {
    setsid();
    const int slave = open(terminal.c_str(), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(120);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    execv(argv.front(), argv.data());
    _exit(121);
  }
  run.started = AwaitFile(ready);
  if (run.started) {
    const char interrupt = '\x03';  // VINTR, termios(3)
    if (write(master, &interrupt, 1) != 1) run.started = false;
  }
  if (!run.started) kill(child, SIGKILL);
  // Drain the terminal so that nothing blocks on a full buffer.
  fcntl(master, F_SETFL, O_NONBLOCK);
  while (waitpid(child, &run.status, WNOHANG) == 0) {
    char buffer[256];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    usleep(5000);
  }
  close(master);
  run.counts = ReadProbeFile(counts);
  return run;
}

// Ctrl+C goes to the terminal's whole foreground process group, the command
// included; it ends the command, whose status tardix-run passes back.
// tardix-run does not send a second one (standard signals merge while
// pending, so a second copy is not always seen; the count bounds it).
TEST(TardixRun, CtrlCOnTheTerminalEndsTheCommandAndTardixRun) {
  ScratchFolder scratch;
  const std::optional<TerminalRun> run = CtrlCOnTerminal(scratch.path(), false);
  if (!run) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(run->started);
  EXPECT_EQ(ExitCode(run->status), 1);
  ASSERT_TRUE(run->counts);
  EXPECT_EQ(run->counts->Value("SIGINT"), "1");
}

// A command that moved to a process group of its own does not get the
// terminal's Ctrl+C; tardix-run passes it on.
TEST(TardixRun, CtrlCReachesACommandThatLeftTheForegroundGroup) {
  ScratchFolder scratch;
  const std::optional<TerminalRun> run = CtrlCOnTerminal(scratch.path(), true);
  if (!run) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(run->started);
  EXPECT_EQ(ExitCode(run->status), 1);
  ASSERT_TRUE(run->counts);
  EXPECT_EQ(run->counts->Value("SIGINT"), "1");
}

TEST(TardixRun, ForLoadsTheMachineForItsTimeThenExits0) {
  ScratchFolder scratch;
  const auto start = Clock::now();
  TardixRun run({"-f", "20", "--for=0.8"}, scratch.path());
  // The load threads appear while it waits.
  int threads = 0;
  for (int i = 0; i < 100 && threads == 0; ++i) {
    usleep(5000);
    threads = LoadThreads(run.pid());
  }
  EXPECT_GT(threads, 0);
  EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Err();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, 0.8);
  EXPECT_LT(seconds, 10.0) << "a generous bound: the machine is shared";
}

TEST(TardixRun, ForEndsEarlyOnSigintAndStillExits0) {
  ScratchFolder scratch;
  const auto start = Clock::now();
  TardixRun run({"-f", "20", "--for=120"}, scratch.path());
  int threads = 0;
  for (int i = 0; i < 400 && threads == 0; ++i) {
    usleep(5000);
    threads = LoadThreads(run.pid());
  }
  ASSERT_GT(threads, 0);
  kill(run.pid(), SIGINT);
  EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Err();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 60.0);
}

// A shell starts a background job with SIGINT ignored, so Ctrl+C on the
// terminal leaves it alone; tardix-run keeps it so.
TEST(TardixRun, AnIgnoredSigintStaysIgnored) {
  ScratchFolder scratch;
  std::vector<std::string> words = {kTardixRun, "-f", "10", "--for=120"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGINT, SIG_IGN);
    execv(argv.front(), argv.data());
    _exit(121);
  }
  int threads = 0;
  for (int i = 0; i < 400 && threads == 0; ++i) {
    usleep(5000);
    threads = LoadThreads(child);
  }
  EXPECT_GT(threads, 0);
  kill(child, SIGINT);
  usleep(300000);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "SIGINT ended it";
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ExitCode(status), 0);
}

// The load threads' processor time while the command runs, read by the
// command itself from /proc.
double LoadSeconds(int factor, double over, double* wall) {
  ScratchFolder scratch;
  TardixRun run({"-f", std::to_string(factor), "--", kProbe, "load-time", (scratch.path() / "load").string(),
                 std::to_string(over)},
                scratch.path());
  EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Err();
  const auto load = ReadProbeFile(scratch.path() / "load");
  if (!load) return -1;
  EXPECT_NE(load->Value("threads"), "0");
  *wall = std::atof(load->Value("wall").c_str());
  return std::atof(load->Value("seconds").c_str());
}

TEST(TardixRun, TheLoadRunsWhileTheCommandDoes) {
  double wall_high = 0;
  double wall_none = 0;
  const double high = LoadSeconds(98, 1.0, &wall_high);
  const double none = LoadSeconds(0, 1.0, &wall_none);
  // At 98 the load threads take most of the time of every processor they
  // run on; at 0 next to none. Generous bounds: the machine is shared, and
  // without realtime the load competes with everything else.
  EXPECT_GE(high, 0.25 * wall_high) << "factor 98: " << high << " s of load in " << wall_high << " s";
  EXPECT_GT(high, 5 * none) << "factor 98: " << high << " s, factor 0: " << none << " s";
}

}  // namespace
}  // namespace tardix::run_test
