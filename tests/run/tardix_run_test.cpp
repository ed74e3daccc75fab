// The real tardix-run with the command probe as its command: exit statuses,
// exact arguments, bad command lines, signals passed on, Ctrl+C, Ctrl+\ and
// a hang-up on a terminal, --for, and the load really running while the
// command does.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
#include "tests/support/realtime_privilege.h"
#include "tests/support/scratch_folder.h"

namespace tardix::run_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AwaitFile;
using testing_support::ReadProbeFile;
using testing_support::ScratchFolder;
using Clock = std::chrono::steady_clock;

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
  const int status = run.Wait();
  EXPECT_EQ(ExitCode(status), row.status);
  EXPECT_FALSE(WIFSIGNALED(status) && WCOREDUMP(status)) << "tardix-run dumped core";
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
    {"ExitCode2IsTheCommandsNotABadArgument", {"-f", "10", "@", "exit", "2"}, 2, ""},
    {"ExitCode255AtTheDefaultFactor", {"@", "exit", "255"}, 255, ""},
    // It ends by the command's signal, as the command did (ExitCode: -1 - N).
    {"DeathBySegmentationFault", {"--factor=10", "--", "@", "segfault"}, -1 - SIGSEGV, ""},
    {"NotFoundOnPath", {"-f", "10", "tardix-no-such-command-here", "x"}, 127,
     "tardix-run: tardix-no-such-command-here: command not found"},
    {"MissingFile", {"-f", "10", "./missing"}, 127, "tardix-run: ./missing: No such file or directory"},
    {"NoExecutePermission", {"-f", "10", "./data-file"}, 126, "tardix-run: ./data-file: Permission denied"},
    {"ADirectory", {"-f", "10", "./a-directory"}, 126, "tardix-run: ./a-directory: Permission denied"},
    {"QuietStillNamesAMissingCommand", {"-q", "-f", "10", "./missing"}, 127,
     "tardix-run: ./missing: No such file or directory"},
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
  EXPECT_EQ(record->Value("nice"), ExpectedCommandNice(0, run.Err())) << run.Err();
  EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
}

// Every line tardix-run prints names it once, at its start: the verbose
// line, the notices, a start failure. The one exception is the hint after
// a mistaken command line, last and in the form every GNU program prints.
struct PrefixRow {
  const char* name;
  std::vector<std::string> args;
  int status;
};

class LinePrefix : public testing::TestWithParam<PrefixRow> {};

TEST_P(LinePrefix, IsTardixRunOnce) {
  ScratchFolder scratch;
  TardixRun run(GetParam().args, scratch.path());
  EXPECT_EQ(ExitCode(run.Wait()), GetParam().status) << run.Err();
  const std::string err = run.Err();
  ASSERT_FALSE(err.empty());
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    start = end + 1;
    if (line == "Try 'tardix-run --help' for more information.") {
      EXPECT_EQ(GetParam().status, 125) << "the hint follows a mistaken command line only";
      EXPECT_GE(start, err.size()) << "the hint comes last";
      continue;
    }
    EXPECT_EQ(line.rfind("tardix-run: ", 0), 0U) << line;
    EXPECT_EQ(line.find("tardix-run: ", 1), std::string::npos) << line;
  }
}

const PrefixRow kPrefixRows[] = {
    {"Verbose", {"-v", "-f", "0", "--", "true"}, 0},
    {"VerboseForATime", {"-v", "-f", "0", "--for=0.2"}, 0},
    {"CommandNotFound", {"-v", "--", "tardix-no-such-command"}, 127},
    {"BadOption", {"--no-such-option"}, 125},
};
INSTANTIATE_TEST_SUITE_P(Rows, LinePrefix, testing::ValuesIn(kPrefixRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadRow {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the probe's record command
  const char* message;
};

class BadArguments : public testing::TestWithParam<BadRow> {};

TEST_P(BadArguments, GiveStatus125AndOneLineNamingTheProblem) {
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
  EXPECT_EQ(ExitCode(run.Wait()), 125);
  const std::string err = run.Err();
  EXPECT_EQ(err, std::string(row.message) + "\nTry 'tardix-run --help' for more information.\n");
  EXPECT_EQ(run.Out(), "");
  EXPECT_FALSE(fs::exists(scratch.path() / "ran")) << "the command ran";
}

#define FOR_EXPECTED "expected a decimal number of seconds, such as 2 or 0.5, or with a unit: 10s, 1.5m, 2h"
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
    {"NothingAtAll", {}, "tardix-run: no command given (and no --for=SECONDS)"},
    {"OnlyAFactor", {"-f", "20"}, "tardix-run: no command given (and no --for=SECONDS)"},
    {"SecondsNotANumber", {"--for=abc"}, "tardix-run: invalid --for 'abc': " FOR_EXPECTED},
    {"NegativeSeconds", {"--for=-1"}, "tardix-run: invalid --for '-1': " FOR_EXPECTED},
    {"SecondsWithExponent", {"--for=1e3"}, "tardix-run: invalid --for '1e3': " FOR_EXPECTED},
    {"SecondsWithAnUnknownUnit", {"--for=3d"}, "tardix-run: invalid --for '3d': " FOR_EXPECTED},
    {"AUnitAlone", {"--for=m"}, "tardix-run: invalid --for 'm': " FOR_EXPECTED},
    {"AmbiguousAbbreviation", {"--f=3", "@"}, "tardix-run: ambiguous option '--f=3': --factor or --for?"},
    {"AmbiguousAbbreviationOfTwoFlags", {"--ver", "@"}, "tardix-run: ambiguous option '--ver': --verbose or --version?"},
    {"QuietWithAValue", {"--quiet=1", "@"}, "tardix-run: option '--quiet=1' takes no argument"},
    {"ForWithACommand", {"--for=1", "@"}, "tardix-run: --for takes no command, but '" COMMAND_PROBE_PATH "' was given"},
    {"SlowerBelowOne", {"--slower=0.9", "@"},
     "tardix-run: invalid --slower '0.9': expected a decimal number of 1 or more, such as 4 or 2.5 (1 runs no load)"},
    {"SpeedNotANumber", {"--speed", "fast", "@"},
     "tardix-run: invalid --speed 'fast': expected a clock in MHz, a decimal number above 0, such as 300 or 1200.5"},
    {"SlowerWithFactor", {"-f", "20", "--slower=2", "@"}, "tardix-run: --slower cannot be combined with --factor"},
    {"SpeedWithFactor", {"--speed=300", "--factor=20", "@"}, "tardix-run: --speed cannot be combined with --factor"},
    {"SlowerWithSpeed", {"--slower=2", "--speed=300", "@"}, "tardix-run: --slower cannot be combined with --speed"},
    {"CalibrateWithFactor", {"--calibrate", "-f", "20", "@"},
     "tardix-run: --calibrate cannot be combined with --factor: the factor's load is not calibrated"},
    {"CalibrateWithoutATarget", {"--calibrate", "@"},
     "tardix-run: --calibrate with a command or --for needs --slower or --speed"},
};
INSTANTIATE_TEST_SUITE_P(Rows, BadArguments, testing::ValuesIn(kBadRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TardixRun, HelpPrintsTheUsageAndVersionTheProductVersion) {
  ScratchFolder scratch;
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--help", "--bogus"},
                                                std::vector<std::string>{"-h"}, std::vector<std::string>{"--he"}}) {
    TardixRun help(words, scratch.path());
    EXPECT_EQ(ExitCode(help.Wait()), 0) << words.front();
    EXPECT_EQ(help.Out().rfind("Usage: tardix-run [-f N | --factor=N] [-q | -v] [--] COMMAND [ARG...]\n", 0), 0u)
        << help.Out();
    EXPECT_NE(help.Out().find("--for=DURATION"), std::string::npos);
    EXPECT_NE(help.Out().find("125"), std::string::npos) << "the help names the status of bad arguments";
    for (const char* option : {"--slower=N", "--speed=MHZ", "--calibrate"}) {
      EXPECT_NE(help.Out().find(option), std::string::npos) << "the help does not name " << option;
    }
    EXPECT_EQ(help.Err(), "");
  }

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
    {"Quit", SIGQUIT, "SIGQUIT"},
};
INSTANTIATE_TEST_SUITE_P(Rows, SentSignal, testing::ValuesIn(kSignalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller (a shell running a script) must see the death by that signal,
// not an exit with 128 + its number, to stop as it would for the command.
TEST(TardixRun, ACommandKilledByThePassedOnSignalEndsTardixRunByThatSignal) {
  ScratchFolder scratch;
  TardixRun run({"-f", "20", kProbe, "await-signal", (scratch.path() / "ready").string()}, scratch.path());
  ASSERT_TRUE(AwaitFile(scratch.path() / "ready")) << run.Err();
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(ExitCode(run.Wait()), -1 - SIGTERM) << run.Err();
}

// What a terminal test does on the terminal once the command is ready.
enum class TerminalAction {
  Type,    // types `key`
  HangUp,  // closes the terminal, as closing a terminal window does
};

// Runs `words` in a session of its own whose controlling terminal is a new
// pseudo-terminal, as a terminal window runs its program, waits for `ready`
// and then acts on the terminal. Returns the program's wait status; none
// when no terminal was to be had.
struct TerminalRun {
  bool started = false;
  int status = 0;
};

std::optional<TerminalRun> RunOnTerminal(std::vector<std::string> words, const fs::path& ready, TerminalAction action,
                                         char key) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    return std::nullopt;
  }
  const std::string terminal = ptsname(master);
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
  if (run.started && action == TerminalAction::Type) {
    if (write(master, &key, 1) != 1) run.started = false;
  }
  if (run.started && action == TerminalAction::HangUp) {
    close(master);
    master = -1;
  }
  if (!run.started) kill(child, SIGKILL);
  // Drain the terminal so that nothing blocks on a full buffer.
  if (master >= 0) fcntl(master, F_SETFL, O_NONBLOCK);
  while (waitpid(child, &run.status, WNOHANG) == 0) {
    char buffer[256];
    while (master >= 0 && read(master, buffer, sizeof buffer) > 0) {
    }
    usleep(5000);
  }
  if (master >= 0) close(master);
  return run;
}

struct TerminalRow {
  const char* name;
  bool command_in_own_group;  // the command leaves its group for one of its own
  TerminalAction action;
  char key;
  const char* counted;
};

class OnTheTerminal : public testing::TestWithParam<TerminalRow> {};

// The keys go to the terminal's foreground process group: tardix-run hands
// the foreground to the command's group, so the command gets each signal
// once, from the terminal, and tardix-run passes back its status. (Standard
// signals merge while pending, so a second copy is not always seen; the
// probe's spinning and the count bound it.) At a hang-up the kernel signals
// the session's leader, here tardix-run, which passes it on once.
TEST_P(OnTheTerminal, TheSignalReachesTheCommandOnce) {
  const TerminalRow& row = GetParam();
  ScratchFolder scratch;
  const fs::path ready = scratch.path() / "ready";
  const fs::path counts = scratch.path() / "counts";
  // At factor 0 the spinning probe is on a processor when the key comes
  // and takes it at once.
  std::vector<std::string> words = {kTardixRun, "-f", "0", "--", kProbe, "count-signals", ready.string(),
                                    counts.string()};
  if (row.command_in_own_group) words.push_back("own-group");
  const std::optional<TerminalRun> run = RunOnTerminal(words, ready, row.action, row.key);
  if (!run) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(run->started);
  EXPECT_EQ(ExitCode(run->status), 1);
  const auto probe_counts = ReadProbeFile(counts);
  ASSERT_TRUE(probe_counts);
  EXPECT_EQ(probe_counts->Value(row.counted), "1");
}

const TerminalRow kTerminalRows[] = {
    {"CtrlC", false, TerminalAction::Type, '\x03', "SIGINT"},  // VINTR, termios(3)
    // A command that moved to a process group of its own still gets it.
    {"CtrlCToACommandThatLeftItsGroup", true, TerminalAction::Type, '\x03', "SIGINT"},
    {"CtrlBackslash", false, TerminalAction::Type, '\x1c', "SIGQUIT"},  // VQUIT
    {"ClosedTerminal", false, TerminalAction::HangUp, 0, "SIGHUP"},
};
INSTANTIATE_TEST_SUITE_P(Rows, OnTheTerminal, testing::ValuesIn(kTerminalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A script run without job control stops at Ctrl+C, as it does around the
// bare command: the shell sees its command die of SIGINT, having had the
// SIGINT itself.
struct ScriptRow {
  const char* name;
  const char* command;  // the script's first line; $TR is tardix-run, $PROBE the probe
};

class ScriptOnTheTerminal : public testing::TestWithParam<ScriptRow> {};

TEST_P(ScriptOnTheTerminal, StopsAtCtrlC) {
  const ScriptRow& row = GetParam();
  ScratchFolder scratch;
  const fs::path ready = scratch.path() / "ready";
  const fs::path after = scratch.path() / "after";
  const fs::path script = scratch.path() / "script.sh";
  std::ofstream(script) << "TR='" << kTardixRun << "'\nPROBE='" << kProbe << "'\n"
                        << row.command << " '" << ready.string() << "'\n"
                        << "echo went on > '" << after.string() << "'\n";
  const std::optional<TerminalRun> run =
      RunOnTerminal({"/bin/bash", script.string()}, ready, TerminalAction::Type, '\x03');
  if (!run) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(run->started);
  EXPECT_FALSE(fs::exists(after)) << "the script went on after Ctrl+C";
  EXPECT_EQ(ExitCode(run->status), -1 - SIGINT);
}

const ScriptRow kScriptRows[] = {
    {"BareCommand", "\"$PROBE\" await-signal"},
    {"UnderTardixRun", "\"$TR\" -q -f 0 -- \"$PROBE\" await-signal"},
};
INSTANTIATE_TEST_SUITE_P(Rows, ScriptOnTheTerminal, testing::ValuesIn(kScriptRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --for: the load threads exist while it waits; it ends when its time has
// passed, with 0, or at a signal, by that signal.
struct ForRow {
  const char* name;
  const char* duration;
  double seconds;  // the least it must take
  int signal;      // sent once its load is running, or 0
  int status;      // as ExitCode gives it
};

class LoadFor : public testing::TestWithParam<ForRow> {};

TEST_P(LoadFor, LoadsTheMachineUntilItsEnd) {
  const ForRow& row = GetParam();
  ScratchFolder scratch;
  const auto start = Clock::now();
  TardixRun run({"-v", "-f", "20", std::string("--for=") + row.duration}, scratch.path());
  ASSERT_TRUE(AwaitVerboseLine(run)) << run.Err();
  // Held still while the threads are counted, so that a short run cannot
  // end first on a busy machine.
  kill(run.pid(), SIGSTOP);
  EXPECT_GT(LoadThreads(run.pid()), 0);
  kill(run.pid(), SIGCONT);
  if (row.signal != 0) kill(run.pid(), row.signal);
  EXPECT_EQ(ExitCode(run.Wait()), row.status) << run.Err();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, row.seconds);
  EXPECT_LT(seconds, 60.0) << "a generous bound: the machine is shared";
}

const ForRow kForRows[] = {
    {"ForItsTimeThenExits0", "0.8", 0.8, 0, 0},
    {"ForMinutes", "0.01m", 0.6, 0, 0},
    {"ForSecondsWithTheirUnit", "0.5s", 0.5, 0, 0},
    {"EndedEarlyBySigintEndsBySigint", "120", 0, SIGINT, -1 - SIGINT},
    {"EndedEarlyBySigtermEndsBySigterm", "2h", 0, SIGTERM, -1 - SIGTERM},
};
INSTANTIATE_TEST_SUITE_P(Rows, LoadFor, testing::ValuesIn(kForRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The thread that passes signals on and follows the command stays above
// the load, whatever scheduling was granted: realtime above realtime, or a
// nice level no weaker than the load's.
TEST(TardixRun, ItsControlThreadIsAboveEveryLoadThread) {
  ScratchFolder scratch;
  TardixRun run({"-v", "-f", "10", "--for=30"}, scratch.path());
  ASSERT_TRUE(AwaitVerboseLine(run)) << run.Err();
  kill(run.pid(), SIGSTOP);
  struct Level {
    bool realtime;
    int priority;
    int nice;
  };
  const auto level_of = [](pid_t thread) {
    sched_param param{};
    sched_getparam(thread, &param);
    const int policy = sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return Level{policy == SCHED_FIFO || policy == SCHED_RR, param.sched_priority, nice};
  };
  const Level control = level_of(run.pid());
  std::vector<Level> load;
  ForEachLoadThread(run.pid(), [&](const fs::path& task) { load.push_back(level_of(std::stoi(task.filename()))); });
  kill(run.pid(), SIGCONT);
  kill(run.pid(), SIGTERM);
  run.Wait();
  ASSERT_FALSE(load.empty());
  for (const Level& thread : load) {
    if (thread.realtime) {
      EXPECT_TRUE(control.realtime) << run.Err();
      EXPECT_GT(control.priority, thread.priority) << run.Err();
    } else {
      EXPECT_TRUE(control.realtime || control.nice <= thread.nice) << control.nice << " " << thread.nice;
    }
  }
}

// A shell starts a background job with SIGINT ignored, so Ctrl+C on the
// terminal leaves it alone; tardix-run keeps it so.
TEST(TardixRun, AnIgnoredSigintStaysIgnored) {
  ScratchFolder scratch;
  const fs::path err = scratch.path() / "err";
  std::vector<std::string> words = {kTardixRun, "-v", "-f", "10", "--for=120"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGINT, SIG_IGN);
    const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(122);
    dup2(out, 2);
    execv(argv.front(), argv.data());
    _exit(121);
  }
  EXPECT_TRUE(AwaitState([&] { return ReadText(err).find("processors loaded") != std::string::npos; }));
  EXPECT_GT(LoadThreads(child), 0);
  kill(child, SIGINT);
  usleep(300000);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "SIGINT ended it";
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ExitCode(status), -1 - SIGTERM);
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
