// tardix-run next to the wrappers people already trust (nice, timeout,
// env): one row per situation, each a small shell command line around the
// real program, with the status, output and /proc facts those wrappers
// give. Then job control on a real interactive shell: Ctrl+Z stops the
// command, the load and tardix-run as one job, and fg resumes them.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/tardix_run_runner.h"
#include "tests/support/command_probe_files.h"
#include "tests/support/scratch_folder.h"

namespace tardix::run_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AwaitFile;
using testing_support::ScratchFolder;

// What the test does while the row's command line runs.
enum class Action {
  None,
  // Once tardix-run has stopped (the row's command stops itself), checks
  // that its load uses no processor time, then sends it SIGCONT.
  ContinueOnceStopped,
  // Once the command has written the file "ready", sends SIGINT to the
  // process group of the row's shell, tardix-run's group.
  InterruptTheGroupOnceReady,
};

struct WrapperRow {
  const char* name;
  // Run by bash -c in a scratch folder, in a session of its own without a
  // terminal. $TR is tardix-run, $PROBE the command probe.
  const char* script;
  int status;  // the shell's, as ExitCode gives it (-1 - N: ended by signal N)
  // Standard output; "{nice 5}" stands for the nice level a command started
  // at nice 5 gets (ExpectedCommandNice).
  const char* output;
  Action action = Action::None;
};

struct Outcome {
  int status = 0;
  bool stopped = false;          // ContinueOnceStopped: tardix-run was seen stopped
  long stopped_load_ticks = -1;  // and its load's processor time over 0.5 s of that
  bool timed_out = false;
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

Outcome RunRow(const WrapperRow& row, const fs::path& folder) {
  const fs::path out = folder / "out";
  Outcome outcome;
  const pid_t child = fork();
  if (child < 0) return outcome;
  if (child == 0) {
    setsid();
    const int input = open("/dev/null", O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open((folder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || errors < 0 || chdir(folder.c_str()) != 0) _exit(122);
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    // Only what a caller chose to pass: nothing of the test's own.
    closefrom(3);
    setenv("TR", kTardixRun.c_str(), 1);
    setenv("PROBE", kProbe.c_str(), 1);
    execl("/bin/bash", "bash", "-c", row.script, static_cast<char*>(nullptr));
    _exit(121);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool interrupted = false;
  for (;;) {
    int status = 0;
    const pid_t changed = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (changed == child && WIFSTOPPED(status)) {
      outcome.stopped = true;
      const long before = LoadTicks(child);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      outcome.stopped_load_ticks = LoadTicks(child) - before;
      kill(child, SIGCONT);
      continue;
    }
    if (changed == child) {
      outcome.status = ExitCode(status);
      return outcome;
    }
    if (row.action == Action::InterruptTheGroupOnceReady && !interrupted && fs::exists(folder / "ready")) {
      kill(-child, SIGINT);
      interrupted = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timed_out = true;
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class LikeTheWrappers : public testing::TestWithParam<WrapperRow> {};

TEST_P(LikeTheWrappers, Behaves) {
  const WrapperRow& row = GetParam();
  ScratchFolder scratch;
  const Outcome outcome = RunRow(row, scratch.path());
  const std::string err = ReadText(scratch.path() / "err");
  ASSERT_FALSE(outcome.timed_out) << "still running after a minute; standard error: " << err;
  EXPECT_EQ(outcome.status, row.status) << err;
  std::string expected = row.output;
  if (expected.find("{nice 5}") != std::string::npos) {
    expected = Replaced(expected, "{nice 5}", ExpectedCommandNice(5, err));
  }
  EXPECT_EQ(ReadText(scratch.path() / "out"), expected) << err;
  if (row.action == Action::ContinueOnceStopped) {
    EXPECT_TRUE(outcome.stopped) << "tardix-run did not stop with its command";
    EXPECT_EQ(outcome.stopped_load_ticks, 0) << "the load ran while the job was stopped";
  } else {
    EXPECT_FALSE(outcome.stopped);
  }
}

const WrapperRow kWrapperRows[] = {
    // Started with SIGCHLD ignored, it still learns of its command's end.
    {"StartedWithSigchldIgnored", "exec perl -e '$SIG{CHLD}=\"IGNORE\"; exec @ARGV' \"$TR\" -q -f 5 -- echo done", 0,
     "done\n"},
    // A command that stops itself stops the run; continued, both go on.
    {"CommandStopsItself", "exec \"$TR\" -q -f 20 -- sh -c 'kill -STOP $$; echo resumed'", 0, "resumed\n",
     Action::ContinueOnceStopped},
    {"CommandStoppedFromOutside",
     "exec \"$TR\" -q -f 20 -- sh -c 'sh -c \"kill -STOP $$\"; echo resumed'", 0, "resumed\n",
     Action::ContinueOnceStopped},
    // Here tardix-run's group has no parent in its session (orphaned), where
    // the system discards SIGTSTP: the bare command would not have stopped,
    // so tardix-run, which cannot stop, continues it.
    {"TerminalStopWhereNoShellCouldContinue",
     "exec \"$TR\" -q -f 20 -- sh -c 'sh -c \"kill -TSTP $$\"; echo resumed'", 0, "resumed\n"},
    // Descriptors the caller gave pass through untouched.
    {"InheritedDescriptor", "\"$TR\" -q -f 0 -- sh -c 'echo on three >&3' 3>three; cat three", 0, "on three\n"},
    {"ProcessSubstitution", "\"$TR\" -q -f 0 -- cat <(echo substituted)", 0, "substituted\n"},
    {"OnlyTheCallersDescriptors",
     "exec 7</dev/null; \"$TR\" -q -f 0 -- sh -c 'ls /proc/self/fd | sort -n | tr \"\\n\" \" \"'", 0, "0 1 2 3 7 "},
    {"MakeKeepsItsJobserver",
     "mkdir sub && printf 'all:\\n\\t@echo sub\\n' > sub/Makefile && "
     "printf 'all:\\n\\t+@\"$$TR\" -q -f 0 -- $(MAKE) --no-print-directory -s -C sub\\n' > Makefile && "
     "make --no-print-directory -s -j2 2>&1",
     0, "sub\n"},
    // A group-wide signal reaches the command once.
    {"InterruptToTheWholeGroup", "\"$TR\" -q -f 0 -- \"$PROBE\" count-signals ready counts; echo $?; cat counts", 0,
     "1\nSIGINT=1\nSIGTERM=0\nSIGHUP=0\nSIGQUIT=0\n", Action::InterruptTheGroupOnceReady},
    {"UnderTimeout",
     "timeout 3 \"$TR\" -q -f 0 -- \"$PROBE\" count-signals ready counts; echo $?; cat counts", 0,
     "124\nSIGINT=0\nSIGTERM=1\nSIGHUP=0\nSIGQUIT=0\n"},
    // It ends by the signal that ended its command, without a core dump.
    {"CommandEndedBySigterm", "exec \"$TR\" -q -f 0 -- sh -c 'kill -TERM $$'", -1 - SIGTERM, ""},
    {"CommandEndedBySigquit", "ulimit -c 0; exec \"$TR\" -q -f 0 -- sh -c 'kill -QUIT $$'", -1 - SIGQUIT, ""},
    {"CommandEndedBySigint", "exec \"$TR\" -q -f 0 -- sh -c 'kill -INT $$'", -1 - SIGINT, ""},
    // A signal that came before the command started (here pending from the
    // start, held by the caller's mask) ends the run as it would have ended
    // the command: the command never runs.
    {"SignalBeforeTheCommandStarts",
     "exec env --block-signal=INT sh -c 'kill -INT $$; exec \"$TR\" -q -f 0 -- echo ran'", -1 - SIGINT, ""},
    // The caller's scheduling, nice level, limits and signal mask pass
    // through; only a realtime policy is set back to normal.
    {"IdlePolicyKept", "chrt -i 0 \"$TR\" -q -f 0 -- sh -c 'chrt -p $$' | sed 's/.*: //'", 0, "SCHED_IDLE\n0\n"},
    {"BatchPolicyKept", "chrt -b 0 \"$TR\" -q -f 0 -- sh -c 'chrt -p $$' | sed 's/.*: //'", 0, "SCHED_BATCH\n0\n"},
    {"NiceLevelKept", "nice -n 5 \"$TR\" -q -f 0 -- nice", 0, "{nice 5}\n"},
    {"RealtimeRuntimeLimitKept",
     "prlimit --rttime=5000:200000 \"$TR\" -q -f 0 -- grep 'Max realtime timeout' /proc/self/limits", 0,
     "Max realtime timeout      5000                 200000               us        \n"},
    {"SignalMaskKept", "env --block-signal=USR1 \"$TR\" -q -f 0 -- grep SigBlk /proc/self/status", 0,
     "SigBlk:\t0000000000000200\n"},
    // A script without a #! line runs through /bin/sh, as execvp does.
    {"ScriptWithoutInterpreterLine",
     "printf 'echo through sh\\n' > plain && chmod +x plain && \"$TR\" -q -f 0 -- ./plain", 0, "through sh\n"},
    // Its own errors are 125, apart from the command's 2.
    {"BadFactorIs125", "\"$TR\" -f 99 -- true 2>/dev/null; echo $?", 0, "125\n"},
    {"CommandStatus2Is2", "\"$TR\" -q -f 0 -- sh -c 'exit 2'; echo $?", 0, "2\n"},
    {"ShortHelp", "\"$TR\" -h | head -n 1", 0,
     "Usage: tardix-run [-f N | --factor=N] [-q | -v] [--] COMMAND [ARG...]\n"},
    {"ForWithAUnit", "\"$TR\" -q -f 0 --for=0.1s; echo $?", 0, "0\n"},
    {"AmbiguousAbbreviation", "\"$TR\" --f=3 true 2>&1; echo $?", 0,
     "tardix-run: ambiguous option '--f=3': --factor or --for?\nTry 'tardix-run --help' for more information.\n125\n"},
    {"QuietPrintsNothing", "\"$TR\" -q -f 0 -- true 2>&1", 0, ""},
    {"VerboseNamesFactorAndProcessors", "\"$TR\" -q -v -f 7 -- true 2>&1 | grep -c ', factor 7, [0-9]* processors* loaded$'",
     0, "1\n"},
};
INSTANTIATE_TEST_SUITE_P(Rows, LikeTheWrappers, testing::ValuesIn(kWrapperRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The pid of the child of `parent` whose command name is `name`, or 0.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string number = entry.path().filename().string();
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ReadText(entry.path() / "stat");
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent && text.substr(open + 1, close - open - 1) == name) return std::stoi(number);
  }
  return 0;
}

// An interactive bash on a pseudo-terminal, as a terminal window runs it.
class InteractiveShell {
 public:
  InteractiveShell() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string terminal = ptsname(master_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int slave = open(terminal.c_str(), O_RDWR);
      if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(120);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      setenv("PS1", "$ ", 1);
      setenv("TERM", "dumb", 1);
      execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
      _exit(121);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
    drainer_ = std::thread([this] {
      while (!done_) {
        char buffer[256];
        while (read(master_, buffer, sizeof buffer) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~InteractiveShell() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    done_ = true;
    if (drainer_.joinable()) drainer_.join();
    if (master_ >= 0) close(master_);
  }
  InteractiveShell(const InteractiveShell&) = delete;
  InteractiveShell& operator=(const InteractiveShell&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool Type(const std::string& text) const {
    return write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Closes the terminal, as closing its window does.
  void HangUp() {
    done_ = true;
    if (drainer_.joinable()) drainer_.join();
    close(master_);
    master_ = -1;
  }
  // Waits for the shell's end: its wait status, or none after `limit`.
  std::optional<int> AwaitEnd(std::chrono::seconds limit) {
    int status = 0;
    const bool ended = AwaitState([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) return std::nullopt;
    pid_ = -1;
    return status;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::atomic<bool> done_{false};
  std::thread drainer_;
};

// Ctrl+Z stops the command; tardix-run stops its load and itself, so that
// bash sees a stopped job and has its terminal back; fg continues all of
// it, and Ctrl+C then reaches the command once.
TEST(TardixRunJobControl, CtrlZStopsTheJobAndTheLoadAndFgResumesThem) {
  ScratchFolder scratch;
  InteractiveShell shell;
  if (!shell.started()) GTEST_SKIP() << "no pseudo-terminal available";
  const fs::path ready = scratch.path() / "ready";
  const fs::path counts = scratch.path() / "counts";
  const fs::path stopped = scratch.path() / "stopped";
  const fs::path ended = scratch.path() / "ended";
  ASSERT_TRUE(shell.Type("'" + kTardixRun + "' -q -f 20 -- '" + kProbe + "' count-signals '" + ready.string() + "' '" +
                         counts.string() + "'\n"));
  ASSERT_TRUE(AwaitFile(ready));
  const pid_t run = ChildNamed(shell.pid(), "tardix-run");
  ASSERT_GT(run, 0);
  const pid_t command = ChildNamed(run, "command_probe");
  ASSERT_GT(command, 0);

  ASSERT_TRUE(shell.Type("\x1a"));  // VSUSP
  EXPECT_TRUE(AwaitState([&] { return ProcessState(run) == 'T' && ProcessState(command) == 'T'; }))
      << ProcessState(run) << ProcessState(command);
  // The shell has the terminal back and reports the job stopped by SIGTSTP.
  ASSERT_TRUE(shell.Type("echo $? > '" + stopped.string() + "'\n"));
  ASSERT_TRUE(AwaitFile(stopped));
  EXPECT_EQ(ReadText(stopped), std::to_string(128 + SIGTSTP) + "\n");
  const long before = LoadTicks(run);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(LoadTicks(run), before) << "the load ran while the job was stopped";

  ASSERT_TRUE(shell.Type("fg\n"));
  EXPECT_TRUE(AwaitState([&] { return ProcessState(run) != 'T' && ProcessState(command) != 'T'; }));
  const long resumed = LoadTicks(run);
  EXPECT_TRUE(AwaitState([&] { return LoadTicks(run) > resumed; })) << "the load did not resume";

  ASSERT_TRUE(shell.Type("\x03"));
  ASSERT_TRUE(AwaitFile(counts));
  ASSERT_TRUE(shell.Type("echo $? > '" + ended.string() + "'\n"));
  ASSERT_TRUE(AwaitFile(ended));
  EXPECT_EQ(ReadText(ended), "1\n");
  const auto probe_counts = testing_support::ReadProbeFile(counts);
  ASSERT_TRUE(probe_counts);
  EXPECT_EQ(probe_counts->Value("SIGINT"), "1");
}

// Closing the terminal of an interactive shell: the shell gets SIGHUP and
// passes it to its jobs (tardix-run's group), and once it has ended the
// kernel sends SIGHUP to the group that had the foreground, the command's.
// The command gets it once, and tardix-run ends with it.
TEST(TardixRunJobControl, ClosingTheShellsTerminalHangsTheCommandUpOnce) {
  ScratchFolder scratch;
  InteractiveShell shell;
  if (!shell.started()) GTEST_SKIP() << "no pseudo-terminal available";
  const fs::path ready = scratch.path() / "ready";
  const fs::path counts = scratch.path() / "counts";
  ASSERT_TRUE(shell.Type("'" + kTardixRun + "' -q -f 0 -- '" + kProbe + "' count-signals '" + ready.string() + "' '" +
                         counts.string() + "'\n"));
  ASSERT_TRUE(AwaitFile(ready));
  const pid_t run = ChildNamed(shell.pid(), "tardix-run");
  ASSERT_GT(run, 0);
  shell.HangUp();
  EXPECT_TRUE(shell.AwaitEnd(std::chrono::seconds(30)));
  ASSERT_TRUE(AwaitFile(counts));
  const auto probe_counts = testing_support::ReadProbeFile(counts);
  ASSERT_TRUE(probe_counts);
  EXPECT_EQ(probe_counts->Value("SIGHUP"), "1");
  EXPECT_TRUE(AwaitState([&] { return ProcessState(run) == 0 || ProcessState(run) == 'Z'; }))
      << "tardix-run outlived its command";
}

}  // namespace
}  // namespace tardix::run_test
