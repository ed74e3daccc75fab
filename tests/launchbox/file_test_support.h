// Helpers for the launch list file tests: reading and writing whole files, a
// FileOps that fails chosen calls, a scratch folder, and running a call in a
// child process that is stopped if it does not return in time.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_file_ops.h"

namespace tardix::file_test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool OpensForWriting(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }
inline bool CreatesNewFile(int flags) { return (flags & O_EXCL) != 0; }

// Fails chosen calls; passes everything else to the real system.
class ScriptedOps : public platform::PosixFileOps {
 public:
  // errno for an open of `path` with `flags`, or 0 to let it through.
  std::function<int(const std::string& path, int flags)> open_error = [](auto&, int) { return 0; };
  std::size_t disk_room = SIZE_MAX;  // bytes Pwrite still takes, then ENOSPC
  std::size_t write_chunk = SIZE_MAX;  // the most bytes one Pwrite takes
  int read_error = 0, fsync_error = 0, rename_error = 0, fallocate_error = 0;
  bool endless_read = false;       // every read fills the buffer, as /dev/zero does
  bool stat_says_regular = false;  // stat reports a regular file, whatever is there
  mode_t fstat_file_type = 0;      // when set, fstat reports this type (S_IFIFO...)
  off_t fstat_size = -1;           // when set, fstat reports this size
  std::vector<std::string> renamed_to;  // the targets of rename calls, in order
  struct Write {
    off_t offset;
    std::string bytes;  // what the call wrote
    bool operator==(const Write&) const = default;
    friend void PrintTo(const Write& write, std::ostream* out) {
      *out << "{" << write.offset << ", " << testing::PrintToString(write.bytes) << "}";
    }
  };
  std::vector<Write> writes;  // the Pwrite calls that wrote something, in order

  int Stat(const char* path, struct stat* info) override {
    const int result = PosixFileOps::Stat(path, info);
    if (result == 0 && stat_says_regular) info->st_mode = (info->st_mode & ~S_IFMT) | S_IFREG;
    return result;
  }
  int Open(const char* path, int flags, mode_t mode) override {
    if (const int error = open_error(path, flags); error != 0) return Fail(error);
    return PosixFileOps::Open(path, flags, mode);
  }
  ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
    const size_t taken = Take(size);
    if (taken == 0) return Fail(ENOSPC);
    const ssize_t written = Count(PosixFileOps::Pwrite(fd, buffer, taken, offset));
    if (written > 0) writes.push_back({offset, std::string(static_cast<const char*>(buffer), static_cast<size_t>(written))});
    return written;
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    if (read_error != 0) return Fail(read_error);
    if (endless_read) {
      std::memset(buffer, 'x', size);
      return static_cast<ssize_t>(size);
    }
    return PosixFileOps::Read(fd, buffer, size);
  }
  int Fstat(int fd, struct stat* info) override {
    const int result = PosixFileOps::Fstat(fd, info);
    if (result == 0 && fstat_file_type != 0) info->st_mode = (info->st_mode & ~S_IFMT) | fstat_file_type;
    if (result == 0 && fstat_size >= 0) info->st_size = fstat_size;
    return result;
  }
  int Fallocate(int fd, int mode, off_t offset, off_t length) override {
    return fallocate_error != 0 ? Fail(fallocate_error) : PosixFileOps::Fallocate(fd, mode, offset, length);
  }
  int Fsync(int fd) override { return fsync_error != 0 ? Fail(fsync_error) : PosixFileOps::Fsync(fd); }
  int Rename(const char* from, const char* to) override {
    renamed_to.emplace_back(to);
    return rename_error != 0 ? Fail(rename_error) : PosixFileOps::Rename(from, to);
  }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  size_t Take(size_t size) const { return std::min({size, disk_room, write_chunk}); }
  ssize_t Count(ssize_t written) {
    if (written > 0 && disk_room != SIZE_MAX) disk_room -= static_cast<size_t>(written);
    return written;
  }
};

// A fresh folder under the temporary directory, removed afterwards.
class ScratchFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "launch_list_file_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "tardix.ini";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
  }

  // Everything in `folder` but the names given: leftover temporary files.
  static std::vector<std::string> StraysIn(const fs::path& folder,
                                           std::initializer_list<std::string> expected) {
    std::vector<std::string> strays;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) strays.push_back(name);
    }
    return strays;
  }
  std::vector<std::string> Strays(std::initializer_list<std::string> expected = {"tardix.ini"}) {
    return StraysIn(folder_, expected);
  }

  fs::path folder_;
  fs::path file_;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;  // their shadow memory needs a large address space
#else
inline constexpr bool kSanitized = false;
#endif

// Runs `call` in a child process whose address space is held to 1 GiB (not
// under a sanitizer) and gives back the short text it returned, or nothing
// (with a test failure) when it did not return within `limit`, crashed or
// ran out of memory. A call that blocks or reads without end therefore
// fails the test instead of hanging it or exhausting the machine.
inline std::optional<std::string> ReturnsInChild(const std::function<std::string()>& call,
                                                 std::chrono::seconds limit = std::chrono::seconds(10)) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (!kSanitized) {
      const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    const std::string result = call();
    std::size_t sent = 0;
    while (sent < result.size()) {
      const ssize_t n = ::write(pipe_fds[1], result.data() + sent, result.size() - sent);
      if (n <= 0) ::_exit(3);
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ::close(pipe_fds[0]);
    ADD_FAILURE() << "the call did not return within " << limit.count() << " s";
    return std::nullopt;
  }
  std::string result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child ended abnormally (status " << status << ")";
    return std::nullopt;
  }
  return result;
}

// The id of a process that has ended and been reaped: nothing runs under it
// until the system hands it out again, which takes a full turn of the ids.
inline pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace tardix::file_test
