// StartProgram with the command probe: exactly the given argv, the chosen
// working directory, nice 19 on request, the failure's error number; and
// WaitForProcess / ProcessEnded giving back how the process ended.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/command_probe_files.h"
#include "tests/support/path_variable.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_until.h"

namespace tardix::platform {
namespace {

namespace fs = std::filesystem;
using testing_support::AwaitFile;
using testing_support::PathVariable;
using testing_support::ReadProbeFile;
using testing_support::ScratchFolder;

const std::string kProbe = COMMAND_PROBE_PATH;

// Runs the probe's "record" with `args` and returns what it wrote.
std::optional<testing_support::ProbeFile> Record(const fs::path& file, const std::vector<std::string>& args,
                                                 ProgramStart start = {}) {
  // Replaces any argv the caller put into `start`; the other settings are kept. The probe gets its
  // command and the file to write first, then `args` unchanged.
  start.argv = {kProbe, "record", file.string()};
  start.argv.insert(start.argv.end(), args.begin(), args.end());
  const StartedProgram started = StartProgram(start);
  if (!started.process) return std::nullopt;
  const ExitStatus status = WaitForProcess(*started.process);
  // A probe that was killed or gave a non-zero code counts as no record, so a half-written file is
  // not read as a result.
  if (status.ending != ExitStatus::Ending::Exited || status.value != 0) return std::nullopt;
  return ReadProbeFile(file);
}

// The arguments are ones a shell would split, expand or run. Each has to come back byte for byte,
// the empty one included, and the order has to hold.
TEST(StartProgram, PassesEveryArgumentExactlyAndRunsNoShell) {
  ScratchFolder scratch;
  const std::vector<std::string> args = {
      "two words", "\"double quoted\"", "'single quoted'", "a;touch pwned", "$(touch pwned)",
      "`touch pwned`", "", "*", "> pwned", "line\nbreak", "tab\there", "\\backslash", "-f", "--", "\xc3\xa9t\xc3\xa9",
  };
  ProgramStart start;
  // A shell would run "touch pwned" in the working directory, so that is set to the folder where
  // the last check looks for the file.
  start.working_directory = scratch.path().string();
  const auto record = Record(scratch.path() / "record", args, start);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, args);
  EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
}

TEST(StartProgram, StartsInTheGivenDirectoryOrOurs) {
  ScratchFolder scratch;
  fs::create_directories(scratch.path() / "a b");
  ProgramStart elsewhere;
  elsewhere.working_directory = (scratch.path() / "a b").string();
  const auto there = Record(scratch.path() / "there", {}, elsewhere);
  ASSERT_TRUE(there);
  // The expected path is made canonical because a process sees its current directory with symbolic
  // links resolved, while the scratch path may contain some.
  EXPECT_EQ(there->Value("cwd"), fs::canonical(scratch.path() / "a b").string());

  const auto here = Record(scratch.path() / "here", {});
  ASSERT_TRUE(here);
  EXPECT_EQ(here->Value("cwd"), fs::current_path().string());
}

// "bin/probe" exists below the scratch folder but not below "elsewhere". If the name were looked
// up after the child had changed directory, the start would fail with ENOENT.
TEST(StartProgram, ARelativeProgramNameIsTakenFromOurDirectoryNotTheChildsOne) {
  ScratchFolder scratch;
  fs::create_directories(scratch.path() / "bin");
  fs::create_directories(scratch.path() / "elsewhere");
  fs::copy_file(kProbe, scratch.path() / "bin" / "probe");
  const fs::path before = fs::current_path();
  fs::current_path(scratch.path());
  ProgramStart start;
  start.argv = {"bin/probe", "record", (scratch.path() / "record").string()};
  start.working_directory = (scratch.path() / "elsewhere").string();
  const StartedProgram started = StartProgram(start);
  // The current directory belongs to the whole process, so it is put back before the first ASSERT,
  // which could leave the test early.
  fs::current_path(before);
  ASSERT_TRUE(started.process) << "error " << started.error;
  WaitForProcess(*started.process);
  const auto record = ReadProbeFile(scratch.path() / "record");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Value("cwd"), fs::canonical(scratch.path() / "elsewhere").string());
}

TEST(StartProgram, LowestPriorityStartsTheProgramAtNice19AndLeavesTheCallerAlone) {
  ScratchFolder scratch;
  errno = 0;
  const int caller_nice = getpriority(PRIO_PROCESS, 0);
  ProgramStart lowest;
  lowest.lowest_priority = true;
  const auto low = Record(scratch.path() / "low", {}, lowest);
  // Started after the low one, so a nice level that stuck to the caller would show up in this
  // record too.
  const auto normal = Record(scratch.path() / "normal", {});
  ASSERT_TRUE(low);
  ASSERT_TRUE(normal);
  EXPECT_EQ(low->Value("nice"), "19");
  // The ordinary policy is expected along with nice 19: the request lowers the nice level and does
  // not move the program to a batch or idle class.
  EXPECT_EQ(low->Value("policy"), std::to_string(SCHED_OTHER));
  EXPECT_EQ(normal->Value("nice"), std::to_string(caller_nice));
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), caller_nice);
}

// Runs the probe's "say" with our standard output and error sent to a file
// meanwhile, and returns what reached the file.
std::string WhatReachesOurOutput(const fs::path& file, bool discard_output) {
  // Text still in the stdio buffers would otherwise be written after descriptors 1 and 2 are
  // redirected and end up in the file.
  std::fflush(stdout);
  std::fflush(stderr);
  // Copies of the real output and error, needed to put both back afterwards. The child inherits
  // whatever 1 and 2 refer to when it starts.
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  const int sink = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(sink, 1);
  dup2(sink, 2);
  // Descriptors 1 and 2 keep the file open; the extra number is not needed.
  close(sink);
  ProgramStart start;
  start.argv = {kProbe, "say", "hello"};
  start.discard_output = discard_output;
  const StartedProgram started = StartProgram(start);
  // The probe has written everything once it has ended, so the file is complete when it is read
  // below.
  if (started.process) WaitForProcess(*started.process);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StartProgram, DiscardsStandardOutputAndErrorOnRequestOnly) {
  ScratchFolder scratch;
  // "hello" arrives twice, once from standard output and once from standard error. Both
  // descriptors share one open file and so one write position, which is why the second word
  // follows the first and does not overwrite it.
  EXPECT_EQ(WhatReachesOurOutput(scratch.path() / "kept", false), "hellohello");
  EXPECT_EQ(WhatReachesOurOutput(scratch.path() / "discarded", true), "");
}

TEST(StartProgram, ReportsWhyNothingStarted) {
  ScratchFolder scratch;
  std::ofstream(scratch.path() / "not-executable") << "data\n";
  chmod((scratch.path() / "not-executable").c_str(), 0644);
  // The literal is split because E is a hexadecimal digit: in one piece the escape would read on
  // past 7f.
  std::ofstream(scratch.path() / "no-format") << "\x7f"
                                                 "ELF garbage\n";
  // With the execute bit set, permission is not the obstacle, and the kernel gets as far as
  // rejecting the contents with ENOEXEC.
  chmod((scratch.path() / "no-format").c_str(), 0755);
  fs::create_directories(scratch.path() / "a directory");
  // Goes into the failure message only; the expected errors are the same for root.
  const bool root = geteuid() == 0;
  // Each row expects one errno value and no process. The last row gives the string's length
  // explicitly, because a plain literal would end at the NUL and arrive as "a".
  const struct {
    const char* name;
    std::vector<std::string> argv;
    int error;
  } rows[] = {
      {"missing file", {(scratch.path() / "missing").string()}, ENOENT},
      {"name found nowhere in PATH", {"tardix-no-such-program-anywhere"}, ENOENT},
      {"empty name", {""}, ENOENT},
      {"no argv at all", {}, ENOENT},
      // Root may execute nothing without an execute bit either (execve(2)).
      {"no execute permission", {(scratch.path() / "not-executable").string()}, EACCES},
      {"a directory", {(scratch.path() / "a directory").string()}, EACCES},
      {"not a program", {(scratch.path() / "no-format").string()}, ENOEXEC},
      {"below a file", {(scratch.path() / "not-executable" / "x").string()}, ENOTDIR},
      {"a NUL byte in an argument", {kProbe, std::string("a\0b", 3)}, EINVAL},
  };
  for (const auto& row : rows) {
    ProgramStart start;
    start.argv = row.argv;
    const StartedProgram started = StartProgram(start);
    EXPECT_FALSE(started.process) << row.name;
    EXPECT_EQ(started.error, row.error) << row.name << (root ? " (as root)" : "");
  }
}

TEST(StartProgram, ANameInNoSearchablePathDirectoryIsNotFoundEvenPastAClosedOne) {
  if (geteuid() == 0) GTEST_SKIP() << "root searches every directory; run again as user nobody";
  ScratchFolder scratch;
  fs::create_directories(scratch.path() / "closed");
  fs::create_directories(scratch.path() / "bin");
  // Without search permission, a lookup in this folder gives EACCES, not ENOENT.
  chmod((scratch.path() / "closed").c_str(), 0);
  std::ofstream(scratch.path() / "bin" / "data") << "not a program\n";
  chmod((scratch.path() / "bin" / "data").c_str(), 0644);
  // The closed folder comes first, so the search has to go on past its EACCES. A name found
  // nowhere must still give ENOENT, while "data", found in bin without an execute bit, gives
  // EACCES.
  PathVariable path((scratch.path() / "closed").string() + ":" + (scratch.path() / "bin").string());
  const struct {
    const char* name;
    int error;
  } rows[] = {
      {"tardix-no-such-program-anywhere", ENOENT},  // the shell: "command not found"
      {"data", EACCES},                             // the shell: "Permission denied"
  };
  for (const auto& row : rows) {
    ProgramStart start;
    start.argv = {row.name};
    const StartedProgram started = StartProgram(start);
    EXPECT_FALSE(started.process) << row.name;
    EXPECT_EQ(started.error, row.error) << row.name;
  }
  // A folder of mode 0 cannot be listed even by its owner, so the mode is restored before the
  // scratch folder goes out of scope.
  chmod((scratch.path() / "closed").c_str(), 0755);
}

// `value` has two meanings, chosen by `ending`: the exit code for Exited, the signal number for
// Killed. 255 is the largest code that fits the eight bits a parent gets.
TEST(WaitForProcess, GivesTheExitCodeOrTheSignal) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    ExitStatus::Ending ending;
    int value;
  } rows[] = {
      {"success", {"exit", "0"}, ExitStatus::Ending::Exited, 0},
      {"code 3", {"exit", "3"}, ExitStatus::Ending::Exited, 3},
      {"code 255", {"exit", "255"}, ExitStatus::Ending::Exited, 255},
      {"segmentation fault", {"segfault"}, ExitStatus::Ending::Killed, SIGSEGV},
  };
  for (const auto& row : rows) {
    ProgramStart start;
    start.argv = {kProbe};
    start.argv.insert(start.argv.end(), row.args.begin(), row.args.end());
    const StartedProgram started = StartProgram(start);
    ASSERT_TRUE(started.process) << row.name;
    const ExitStatus status = WaitForProcess(*started.process);
    EXPECT_EQ(status.ending, row.ending) << row.name;
    EXPECT_EQ(status.value, row.value) << row.name;
  }
}

TEST(ProcessEnded, IsEmptyWhileTheProcessRunsThenGivesItsStatusOnce) {
  ScratchFolder scratch;
  ProgramStart start;
  start.argv = {kProbe, "await-signal", (scratch.path() / "ready").string()};
  const StartedProgram started = StartProgram(start);
  ASSERT_TRUE(started.process);
  // The probe's file shows that it is up and running, so the empty answer below comes from a live
  // process.
  ASSERT_TRUE(AwaitFile(scratch.path() / "ready"));
  EXPECT_FALSE(ProcessEnded(*started.process));

  // SIGKILL cannot be caught or ignored, so the ending is certain whatever the probe does with
  // other signals.
  kill(started.process->pid, SIGKILL);
  std::optional<ExitStatus> ended;
  // The predicate stores the status as it polls, because the call that first sees the end also
  // reaps the process and no later call can give the status again.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return (ended = ProcessEnded(*started.process)).has_value(); }));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->ending, ExitStatus::Ending::Killed);
  EXPECT_EQ(ended->value, SIGKILL);
  // Reaped: a second look has no status left to give.
  EXPECT_EQ(ProcessEnded(*started.process)->ending, ExitStatus::Ending::Unknown);
  // The blocking wait has to return as well, with Unknown, when there is no child left to wait
  // for.
  EXPECT_EQ(WaitForProcess(*started.process).ending, ExitStatus::Ending::Unknown);
}

}  // namespace
}  // namespace tardix::platform
