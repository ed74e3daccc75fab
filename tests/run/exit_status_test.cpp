// The statuses tardix-run exits with, and the message for a command that
// did not run.
#include "run/exit_status.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace tardix::run {
namespace {

using Ending = platform::ExitStatus::Ending;

// A signal is added to 128: SIGSEGV is 11 and gives 139, SIGINT is 2 and gives 130, SIGKILL is 9
// and gives 137. Exit codes pass through unchanged up to 255.
TEST(CommandStatus, IsTheExitCodeOr128PlusTheSignal) {
  const struct {
    platform::ExitStatus status;
    int expected;
  } rows[] = {
      {{Ending::Exited, 0}, 0},
      {{Ending::Exited, 3}, 3},
      {{Ending::Exited, 255}, 255},
      {{Ending::Killed, SIGSEGV}, 139},
      {{Ending::Killed, SIGINT}, 130},
      {{Ending::Killed, SIGKILL}, 137},
      // A lost status must not pass for success.
      {{Ending::Unknown, 0}, 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CommandStatus(row.status), row.expected) << static_cast<int>(row.status.ending) << " " << row.status.value;
  }
}

// The status depends on the error number alone: ENOENT gives 127, and even ENOTDIR, also a path
// that leads nowhere, gives 126. The command's spelling changes just the text: with ENOENT, a bare
// "make" is "command not found", while "./make", which has a slash, gets the system's own wording.
TEST(StartFailure, NotFoundIs127AndEverythingElse126WithOneLine) {
  const struct {
    const char* command;
    int error;
    int status;
    const char* message;
  } rows[] = {
      {"make", ENOENT, 127, "tardix-run: make: command not found"},
      {"./make", ENOENT, 127, "tardix-run: ./make: No such file or directory"},
      {"/bin/x", EACCES, 126, "tardix-run: /bin/x: Permission denied"},
      {"./script", ENOEXEC, 126, "tardix-run: ./script: Exec format error"},
      {"./a/b", ENOTDIR, 126, "tardix-run: ./a/b: Not a directory"},
      {"big", E2BIG, 126, "tardix-run: big: Argument list too long"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(StartFailureStatus(row.error), row.status) << row.command;
    EXPECT_EQ(StartFailureMessage(row.command, row.error), row.message);
  }
}

}  // namespace
}  // namespace tardix::run
