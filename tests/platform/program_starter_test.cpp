// The program starter: how a started program ends and what it runs with,
// that nothing of ours reaches it, and that the starter never outlives the
// process that forked it.
#include "platform/program_starter.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/capabilities.h"
#include "tests/support/starter_probe_report.h"

namespace tardix::platform {
namespace {

namespace fs = std::filesystem;
using starter_test::ProbeCopy;

// True once the process has ended: gone, or a zombie no one reaped yet.
bool Ended(pid_t pid) {
  // Reads the state from /proc and not with waitpid, because some processes checked here are not
  // our children and a wait would also reap those that are. A file that cannot be read counts as
  // ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The program name stands in parentheses and may itself contain spaces or a ')', so the last one
  // is searched for. The state letter is two characters further: in "12 (sh) Z 1" the ')' is at 6
  // and the Z at 8.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Polls every 10 ms. The state is looked at before the clock, so a process that has already ended
// gives true even with a limit of zero.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Gives one "number target" text for each open descriptor of the process, such as "3
// socket:[123]".
std::vector<std::string> DescriptorTargets(pid_t pid) {
  std::vector<std::string> targets;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    // With the error argument, a descriptor closed between listing and reading gives an empty
    // target and throws nothing.
    targets.push_back(entry.path().filename().string() + " " + fs::read_symlink(entry.path(), error).string());
  }
  return targets;
}

std::size_t OwnDescriptorCount() {
  // The count includes the descriptor that the listing itself opens. It is there in every call, so
  // two counts can still be compared.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

void WriteScript(const fs::path& path, const std::string& body) {
  // The stream is a temporary that closes at the end of this statement. A script still open for
  // writing could fail to start with ETXTBSY.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

TEST(ProgramStarter, ReportsHowTheProgramEnded) {
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  testing_support::ScratchFolder scratch("tardix-starter");
  struct Case {
    const char* name;
    const char* body;
    ExitStatus::Ending ending;
    int value;
  };
  // In the scripts $$ is the shell's own process id, so the last two end themselves by a signal
  // and do not return a code.
  const Case cases[] = {
      {"exits_with_0", "exit 0", ExitStatus::Ending::Exited, 0},
      {"exits_with_7", "exit 7", ExitStatus::Ending::Exited, 7},
      {"killed_by_SIGKILL", "kill -KILL $$", ExitStatus::Ending::Killed, SIGKILL},
      {"ended_by_SIGTERM", "kill -TERM $$", ExitStatus::Ending::Killed, SIGTERM},
  };
  for (const Case& c : cases) {
    const fs::path script = scratch.path() / c.name;
    WriteScript(script, c.body);
    StarterResult started = starter->StartProcess(script.string(), false);
    ASSERT_TRUE(started.process.has_value()) << c.name << ": error " << started.error;
    EXPECT_FALSE(started.starter_gone) << c.name;
    const ExitStatus status = started.process->Wait();
    EXPECT_EQ(status.ending, c.ending) << c.name;
    EXPECT_EQ(status.value, c.value) << c.name;
  }
}

// Each path is started twice, directly with StartProgram and through the starter, and both must
// fail with the same errno. The expected values are thus not written down here but taken from the
// direct start.
TEST(ProgramStarter, ReportsWhyNothingStartedAsAStartHereWould) {
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  testing_support::ScratchFolder scratch("tardix-starter");
  const fs::path not_executable = scratch.path() / "not executable";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  chmod(not_executable.c_str(), 0644);
  fs::create_directory(scratch.path() / "a folder");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", (scratch.path() / "missing").string()},
      {"name found nowhere in PATH", "tardix-no-such-program-anywhere"},
      {"not executable", not_executable.string()},
      {"a folder", (scratch.path() / "a folder").string()},
  };
  for (const Case& c : cases) {
    const StartedProgram here = StartProgram(ProgramStart{{c.path}, {}, false, false});
    ASSERT_FALSE(here.process.has_value()) << c.name;
    const StarterResult started = starter->StartProcess(c.path, false);
    EXPECT_FALSE(started.process.has_value()) << c.name;
    EXPECT_FALSE(started.starter_gone) << c.name;
    // Checked apart from the comparison, since two zeros would be equal and yet give no reason.
    EXPECT_NE(started.error, 0) << c.name;
    EXPECT_EQ(started.error, here.error) << c.name;
  }
}

TEST(ProgramStarter, TheProgramSeesTheLimitsSchedulingAndNiceTheStarterWasForkedWith) {
  const int own_nice = getpriority(PRIO_PROCESS, 0);
  // At nice 19 already, the "plain" and "lowest" cases below would expect the same value.
  ASSERT_LT(own_nice, 19) << "the test cannot see a change to nice 19";
  // What the user started us with: a batch policy and a realtime runtime
  // limit of its own.
  sched_param normal{};
  ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &normal), 0);
  // RLIMIT_RTTIME counts microseconds, so this is 400 ms soft and 500 ms hard.
  rlimit users{400'000, 500'000};
  rlimit current{};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &current), 0);
  // Raising a hard limit needs a privilege, so one below 500 ms would make setrlimit fail.
  ASSERT_TRUE(current.rlim_max == RLIM_INFINITY || current.rlim_max >= users.rlim_max)
      << "the test needs a hard limit of at least 500 ms";
  ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &users), 0);
  // The place of the fork is the point of the test: after the user's settings and before ours. The
  // starter has to pass on the former.
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  // What we set since: the service's limit and normal scheduling.
  ASSERT_EQ(sched_setscheduler(0, SCHED_OTHER, &normal), 0);
  // The hard limit drops to 200 ms here. A program that reports "400000 500000" must therefore
  // have its limits from the starter and not from this process.
  rlimit lowered{100'000, 200'000};
  ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &lowered), 0);

  ProbeCopy probe;
  struct Case {
    const char* name;
    bool lowest;
    std::string nice;
  };
  for (const Case& c : {Case{"plain", false, std::to_string(own_nice)}, Case{"lowest", true, "19"}}) {
    // Removes the previous case's report, which could otherwise be read as this one's.
    probe.ForgetReport();
    StarterResult started = starter->StartProcess(probe.path(), c.lowest);
    ASSERT_TRUE(started.process.has_value()) << c.name << ": error " << started.error;
    const ExitStatus status = started.process->Wait();
    EXPECT_EQ(status.ending, ExitStatus::Ending::Exited) << c.name;
    EXPECT_EQ(status.value, 0) << c.name;
    const auto report = probe.Report();
    ASSERT_TRUE(report.has_value()) << c.name;
    EXPECT_EQ(report->at("rttime"), "400000 500000") << c.name;
    EXPECT_EQ(report->at("policy"), std::to_string(SCHED_BATCH)) << c.name;
    EXPECT_EQ(report->at("nice"), c.nice) << c.name;
    // The program runs in the folder it lies in, though no working directory was given. The slash
    // is added because probe.directory() ends with one.
    EXPECT_EQ(report->at("cwd") + "/", probe.directory()) << c.name;
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << c.name << ": our own policy changed";
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own_nice) << c.name << ": our own nice level changed";
  }
}

TEST(ProgramStarter, ARelativePathIsTakenFromTheCallersDirectory) {
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ProbeCopy probe;
  const fs::path before = fs::current_path();
  // Changed after the fork, so the starter's inherited directory is the old one. "apps/starter
  // probe" is found only if the caller's directory at the time of the start is used.
  fs::current_path(probe.scratch());
  StarterResult started = starter->StartProcess("apps/starter probe", false);
  fs::current_path(before);
  ASSERT_TRUE(started.process.has_value()) << "error " << started.error;
  started.process->Wait();
  const auto report = probe.Report();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->at("cwd") + "/", probe.directory());
}

// The caller's current directory removed: an absolute path still starts,
// in its own folder, as a start here does; a relative name, which only
// the removed folder could resolve, fails as a start here fails.
TEST(ProgramStarter, ARemovedCurrentDirectoryStopsOnlyTheStartsThatUseIt) {
  // Forked while the current directory still exists; only the starts below meet the removed one.
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ProbeCopy probe;
  const fs::path before = fs::current_path();
  const fs::path removed = probe.scratch() / "removed";
  fs::create_directory(removed);
  // The copy makes "./probe" a valid name until the folder goes, so its failure comes from the
  // removal and not from a wrong name.
  fs::copy_file(STARTER_PROBE_PATH, removed / "probe");
  ASSERT_EQ(chdir(removed.c_str()), 0);
  fs::remove_all(removed);
  char buffer[4096];
  // getcwd fails once the directory has been unlinked, which confirms the state the three starts
  // need.
  ASSERT_EQ(getcwd(buffer, sizeof buffer), nullptr) << "the current directory is not gone";
  StarterResult absolute = starter->StartProcess(probe.path(), false);
  const StarterResult relative = starter->StartProcess("./probe", false);
  const StartedProgram relative_here = StartProgram(ProgramStart{{"./probe"}, "", false, false});
  // The results are judged only after the way back, so a failed ASSERT does not leave later tests
  // in a removed directory.
  fs::current_path(before);

  ASSERT_TRUE(absolute.process.has_value()) << "error " << absolute.error;
  EXPECT_FALSE(absolute.starter_gone);
  EXPECT_EQ(absolute.process->Wait().ending, ExitStatus::Ending::Exited);
  const auto report = probe.Report();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->at("cwd") + "/", probe.directory());

  ASSERT_FALSE(relative_here.process.has_value());
  EXPECT_FALSE(relative.process.has_value());
  EXPECT_FALSE(relative.starter_gone);
  EXPECT_EQ(relative.error, relative_here.error);
  // The comparison alone would also pass if both starts failed for some other shared reason.
  EXPECT_EQ(relative.error, ENOENT);
}

// A current directory that still exists but cannot be entered is handled
// as a removed one: an absolute path starts. Needs a user the folder's
// mode binds (root passes any mode).
TEST(ProgramStarter, ACurrentDirectoryThatCannotBeEnteredDoesNotStopAnAbsoluteStart) {
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ProbeCopy probe;
  const fs::path closed = probe.scratch() / "closed";
  fs::create_directory(closed);
  const fs::path before = fs::current_path();
  // Entered before the mode is taken away, since chdir itself needs the search permission that
  // chmod removes.
  ASSERT_EQ(chdir(closed.c_str()), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);
  const bool enterable = access(closed.c_str(), X_OK) == 0;
  StarterResult started = starter->StartProcess(probe.path(), false);
  fs::current_path(before);
  chmod(closed.c_str(), 0700);
  // The skip waits until the directory and the mode are restored, as GTEST_SKIP returns from the
  // test at once.
  if (enterable) GTEST_SKIP() << "this user enters a folder of mode 0 (root): nothing to show";
  ASSERT_TRUE(started.process.has_value()) << "error " << started.error;
  started.process->Wait();
  const auto report = probe.Report();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->at("cwd") + "/", probe.directory());
}

TEST(ProgramStarter, TheProgramGetsOurEnvironmentButNotOurDesktopStartToken) {
  // All three are set before the fork, so the starter inherits them and the two tokens have to be
  // taken out on the way to the program.
  setenv("TARDIX_STARTER_KEPT", "kept value", 1);
  setenv("DESKTOP_STARTUP_ID", "tardix-start_TIME1", 1);
  setenv("XDG_ACTIVATION_TOKEN", "token-of-our-start", 1);
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  testing_support::ScratchFolder scratch("tardix-starter");
  const fs::path script = scratch.path() / "environment";
  // $0 is the path the script was started by, so the list lands beside it as "environment.txt".
  WriteScript(script, "env > \"$0.txt\"");
  StarterResult started = starter->StartProcess(script.string(), false);
  ASSERT_TRUE(started.process.has_value()) << "error " << started.error;
  started.process->Wait();
  std::ifstream file(script.string() + ".txt");
  // One variable a line, each line with a line break before it.
  const std::string environment =
      "\n" + std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The line break in front lets the first variable match like the others and keeps a longer name
  // with the same ending from matching.
  EXPECT_NE(environment.find("\nTARDIX_STARTER_KEPT=kept value\n"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("\nDESKTOP_STARTUP_ID="), std::string::npos);
  EXPECT_EQ(environment.find("\nXDG_ACTIVATION_TOKEN="), std::string::npos);
  // Ours stay as they were.
  EXPECT_STREQ(getenv("DESKTOP_STARTUP_ID"), "tardix-start_TIME1");
}

TEST(ProgramStarter, NoDescriptorOfOursReachesTheStarterOrTheProgramAndNoneIsLeftBehind) {
  // Not close-on-exec: a fork keeps it unless the starter closes it.
  const int ours = open("/proc/self/status", O_RDONLY);
  // Above the standard streams, which the check of the starter's descriptors skips.
  ASSERT_GE(ours, 3);
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  // Only the standard streams and the starter's own socket and signal
  // descriptor.
  const std::vector<std::string> helper = DescriptorTargets(starter->helper_pid());
  int sockets = 0;
  for (const std::string& target : helper) {
    // stoi stops at the first character that is no digit, so "5 socket:[9]" gives 5.
    const int fd = std::stoi(target);
    if (fd <= 2) continue;
    if (target.find("socket:") != std::string::npos) {
      ++sockets;
    } else {
      EXPECT_NE(target.find("anon_inode:[signalfd]"), std::string::npos) << "the starter holds " << target;
    }
  }
  EXPECT_EQ(sockets, 1);

  ProbeCopy probe;
  // Counted when the starter and the probe copy already exist, so that a difference can come only
  // from the start itself.
  const std::size_t before = OwnDescriptorCount();
  StarterResult started = starter->StartProcess(probe.path(), false);
  ASSERT_TRUE(started.process.has_value()) << "error " << started.error;
  started.process->Wait();
  // The handle is destroyed before the second count, so any descriptor it holds has to be closed
  // by then.
  started.process.reset();
  EXPECT_EQ(OwnDescriptorCount(), before);
  const auto report = probe.Report();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->at("fds"), "0,1,2");
  // Kept open until here so that it could have been inherited both by the fork and by the
  // program's start.
  close(ours);
}

TEST(ProgramStarter, StartedProgramsHoldWhatTheRulesLeaveAndNothingWhereCapabilitiesAreDropped) {
  const CapabilitySets own = CurrentCapabilities();
  const bool dropped = CapabilitiesCallForDropping(CurrentCapabilityOrigin());
  const auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ProbeCopy probe;
  StarterResult started = starter->StartProcess(probe.path(), false);
  ASSERT_TRUE(started.process.has_value()) << "error " << started.error;
  started.process->Wait();
  const auto report = probe.Report();
  ASSERT_TRUE(report.has_value());
  // The report gives the sets as hexadecimal masks. CAP_SYS_NICE alone is bit 23, that is 800000.
  const auto set = [&](const char* name) { return std::stoull(report->at(name), nullptr, 16); };
  if (dropped) {
    // A user other than root with capabilities (the ambient run of this
    // test holds cap_sys_nice): the program has none.
    EXPECT_NE(own.ambient, 0u) << "the run that drops should hand down an ambient capability";
    for (const char* name : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) EXPECT_EQ(set(name), 0u) << name;
  } else {
    // Root keeps its rights, and a user without capabilities has none to
    // hand down: the program holds what a program started here would.
    EXPECT_EQ(set("CapAmb"), own.ambient);
    // When root executes a program, the kernel grants up to the bounding set. For another user, a
    // program file without capabilities of its own keeps only the ambient ones.
    EXPECT_EQ(set("CapEff"), getuid() == 0 ? own.bounding : own.ambient);
  }
}

// The starter forked in a child of ours that then ends as `how` says; the
// starter's process id comes back through a pipe.
pid_t StarterOfAChildThatEnds(const std::string& how) {
  int report[2];
  if (pipe(report) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Each side closes the pipe end it does not use.
    close(report[0]);
    std::unique_ptr<ProgramStarter> starter = ProgramStarter::Fork();
    const pid_t helper = starter ? starter->helper_pid() : -1;
    // _exit leaves without the exit handlers, which belong to the test program this child is a
    // copy of.
    if (write(report[1], &helper, sizeof helper) != sizeof helper) _exit(1);
    // Stays alive with its starter until the parent's SIGKILL arrives, so that no cleanup code can
    // run.
    if (how == "killed") pause();
    // "exits": without destroying the starter, as a program's last window
    // closing ends the process.
    starter.release();
    _exit(0);
  }
  // With our own write end open, read could not see the end of the pipe if the child ended without
  // writing.
  close(report[1]);
  pid_t helper = -1;
  if (read(report[0], &helper, sizeof helper) != sizeof helper) helper = -1;
  close(report[0]);
  if (how == "killed") kill(child, SIGKILL);
  int status = 0;
  // Reaps the child only. The starter is the child's child and cannot be waited for here, which is
  // why the caller polls /proc.
  waitpid(child, &status, 0);
  return helper;
}

TEST(ProgramStarter, NeverOutlivesTheProcessThatForkedIt) {
  for (const std::string how : {"exits", "killed"}) {
    const pid_t helper = StarterOfAChildThatEnds(how);
    ASSERT_GT(helper, 0) << how;
    // The starter notices the end of its parent by itself, a little later, hence the time limit.
    EXPECT_TRUE(EndsWithin(helper, std::chrono::milliseconds(3000))) << how;
  }
  auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  const pid_t helper = starter->helper_pid();
  starter.reset();
  // No time limit here: the destructor may return only when the starter has ended.
  EXPECT_TRUE(Ended(helper)) << "destroyed";
}

TEST(ProgramStarter, AStartedProgramOutlivesTheStarterAndItsEndIsStillSeen) {
  auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ProbeCopy probe;
  probe.Hold();
  StarterResult started = starter->StartProcess(probe.path(), false);
  ASSERT_TRUE(started.process.has_value()) << "error " << started.error;
  // Shows that the program is running before the starter is taken away.
  ASSERT_TRUE(probe.Report().has_value());
  starter.reset();
  const pid_t pid = started.process->pid();
  EXPECT_FALSE(Ended(pid)) << "the program ended with the starter";
  // Lets the program go from a second thread, because this one is blocked in Wait meanwhile.
  std::thread release([&probe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    probe.Release();
  });
  const auto begun = std::chrono::steady_clock::now();
  const ExitStatus status = started.process->Wait();
  release.join();
  EXPECT_TRUE(Ended(pid));
  // The release comes 200 ms after its thread starts, and the clock may be read slightly later
  // than that, so 150 ms leaves room. A Wait that returned at once would fail.
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(150)) << "Wait returned early";
  // An exit status goes to the parent alone. With the starter gone, the end can still be seen but
  // not how it came about.
  EXPECT_EQ(status.ending, ExitStatus::Ending::Unknown);
}

TEST(ProgramStarter, AStartAfterTheStarterDiedSaysSoOnceAndStartsNothing) {
  auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ASSERT_EQ(kill(starter->helper_pid(), SIGKILL), 0);
  // Nobody has reaped the starter yet; a zombie counts as ended here.
  ASSERT_TRUE(EndsWithin(starter->helper_pid(), std::chrono::milliseconds(3000)));
  ProbeCopy probe;
  const StarterResult first = starter->StartProcess(probe.path(), false);
  EXPECT_TRUE(first.starter_gone);
  EXPECT_FALSE(first.process.has_value());
  EXPECT_TRUE(starter->Gone());
  // The notice is handed out once, so the second call gives false. The state itself stays, and the
  // next start reports starter_gone again.
  EXPECT_TRUE(starter->TakeGoneNotice());
  EXPECT_FALSE(starter->TakeGoneNotice());
  const StarterResult second = starter->StartProcess(probe.path(), false);
  EXPECT_TRUE(second.starter_gone);
  // Without a report file, neither of the two starts ran the probe.
  EXPECT_FALSE(fs::exists(probe.report_path()));
}

// The starter killed with SIGKILL while nothing is being started: with its
// watcher it is reaped at once, not left a zombie until the next start,
// and that next start says the starter is gone and starts nothing (the
// launcher then starts the program itself).
TEST(ProgramStarter, AKilledStarterIsReapedAtOnceAndTheNextStartSaysItIsGone) {
  auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ASSERT_TRUE(starter->ReapWhenItEnds());
  const pid_t helper = starter->helper_pid();
  ASSERT_EQ(kill(helper, SIGKILL), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  std::string state = "running";
  // Ended would not do here, since it also accepts a zombie. Only a missing stat file counts as
  // reaped.
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
      state = "reaped";
      break;
    }
    const std::size_t close = line.rfind(')');
    state = close != std::string::npos && close + 2 < line.size() ? std::string(1, line[close + 2]) : "?";
    // Looked at after the state is stored, so a failure shows the last letter seen.
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(state, "reaped") << "the starter's state after 1 s (Z: a zombie)";
  // Known before any start is tried, so it does not take a failed request to find out.
  EXPECT_TRUE(starter->Gone());
  ProbeCopy probe;
  const StarterResult next = starter->StartProcess(probe.path(), false);
  EXPECT_TRUE(next.starter_gone);
  EXPECT_FALSE(next.process.has_value());
  EXPECT_TRUE(starter->TakeGoneNotice());
  starter.reset();  // nothing left to reap, and no wait hangs
}

// The watcher takes no other child: a process we started and wait for
// ourselves is still ours to reap, with its status.
TEST(ProgramStarter, TheWatcherLeavesOurOtherChildrenToTheirOwnWait) {
  auto starter = ProgramStarter::Fork();
  ASSERT_NE(starter, nullptr);
  ASSERT_TRUE(starter->ReapWhenItEnds());
  testing_support::ScratchFolder scratch("tardix-starter");
  const fs::path script = scratch.path() / "exits 9";
  WriteScript(script, "exit 9");
  // Started by this process directly, so it is our child, beside the starter the watcher waits
  // for.
  const StartedProgram here = StartProgram(ProgramStart{{script.string()}, "", false, false});
  ASSERT_TRUE(here.process.has_value());
  // Had the watcher waited for any child, it could have taken this status, and the ending here
  // would be Unknown.
  const ExitStatus status = WaitForProcess(*here.process);
  EXPECT_EQ(status.ending, ExitStatus::Ending::Exited);
  EXPECT_EQ(status.value, 9);
  const pid_t helper = starter->helper_pid();
  starter.reset();
  // A zombie keeps its /proc entry, so a missing one proves that the starter was reaped and not
  // merely ended.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(helper))) << "the starter was not reaped";
}

}  // namespace
}  // namespace tardix::platform
