// Reopening closed standard descriptors, checked in a forked child so this
// process keeps its own streams.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace tardix::platform {
namespace {

std::string Target(int fd) {
  std::error_code error;
  // With the error_code overload an unreadable link gives an empty path instead of throwing, and
  // the caller's comparisons then count it as a failed check.
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// Bits of the child's exit code, one per failed check.
enum : int { kReportedFailure = 1, kStillClosed = 2, kNotDevNull = 4, kWrongMode = 8, kOpenOneMoved = 16 };

// In the child: closes `closed`, runs the function and checks every
// standard descriptor. Descriptors not closed are pipes, and must stay so.
int CheckInChild(std::initializer_list<int> closed) {
  int pipe_ends[2];
  // 64 lies outside the bits, which add up to 31 at most, so a failed setup cannot be mistaken for
  // a failed check.
  if (pipe(pipe_ends) != 0) return 64;
  for (int fd = 0; fd <= 2; ++fd) {
    // Counts on 0 to 2 being open on entry, so that the pipe's own ends have higher numbers and
    // closing them below leaves the copies in place.
    dup2(fd == 0 ? pipe_ends[0] : pipe_ends[1], fd);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  for (const int fd : closed) close(fd);

  // Failures add up: 12, for instance, is a descriptor reopened on something other than /dev/null
  // (4) and in the wrong mode (8).
  int result = OpenClosedStandardStreams() ? 0 : kReportedFailure;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    // F_GETFL fails on a closed descriptor, which makes it a test for being open as well as the
    // source of the access mode.
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) {
      result |= kStillClosed;
      continue;
    }
    if (was_closed) {
      if (Target(fd) != "/dev/null") result |= kNotDevNull;
      const int wanted = fd == 0 ? O_RDONLY : O_WRONLY;
      if ((flags & O_ACCMODE) != wanted) result |= kWrongMode;
    } else if (Target(fd).rfind("pipe:", 0) != 0) {
      // The link of a pipe reads "pipe:" and an inode number, so only the prefix is compared.
      result |= kOpenOneMoved;
    }
  }
  return result;
}

TEST(StandardStreams, ClosedOnesOpenOnDevNullAndOpenOnesStay) {
  const struct {
    const char* what;
    std::initializer_list<int> closed;
  } rows[] = {{"none closed", {}},
              {"error closed (2>&-)", {2}},
              {"input closed", {0}},
              {"output closed", {1}},
              {"output and error closed", {1, 2}},
              {"input and error closed, output open between", {0, 2}},
              {"all three closed", {0, 1, 2}}};
  for (const auto& row : rows) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child's standard streams are pipes or closed by then, so its findings travel in the exit
    // code and the parent does the reporting.
    if (child == 0) _exit(CheckInChild(row.closed));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << row.what;
    EXPECT_EQ(WEXITSTATUS(status), 0) << row.what << " (bits: 1 reported failure, 2 still closed, "
                                      << "4 not /dev/null, 8 wrong mode, 16 an open one changed)";
  }
}

TEST(StandardStreams, AFileOpenedAfterwardsDoesNotTakeAStandardNumber) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(2);
    OpenClosedStandardStreams();
    // open takes the lowest free number: had 2 stayed closed, this file would get it and error
    // output would be aimed at the file. A failed open gives -1 and fails the check too.
    const int file = open("/proc/self/stat", O_RDONLY);
    _exit(file > 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tardix::platform
