// POSIX implementation of platform/bounded_file_read.h. Only POSIX code
// lives here.
#include "platform/bounded_file_read.h"

#include <fcntl.h>

#include <cerrno>

namespace tardix::platform {
namespace {

// Reads to the end of the file, but fails once it has more than `limit`
// bytes. A read that would block (EAGAIN) fails too: a regular file never
// answers so, only something that is not one.
bool ReadAtMost(FileOps& ops, int fd, off_t limit, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ops.Read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (static_cast<off_t>(bytes.size()) + got > limit) return false;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool RegularAndAtMost(const struct stat& info, off_t largest) {
  return S_ISREG(info.st_mode) && info.st_size <= largest;
}

}  // namespace

BoundedFileRead ReadBoundedFile(const std::string& path, off_t largest, FileOps& ops) {
  using Outcome = BoundedFileRead::Outcome;
  struct stat info {};
  if (ops.Stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {Outcome::kNothingThere, {}};
  // Checked before opening, so that no device is opened at all.
  if (!RegularAndAtMost(info, largest)) return {Outcome::kUnreadable, {}};
  const int fd = ops.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return {Outcome::kUnreadable, {}};
  std::string bytes;
  bool read = ops.Fstat(fd, &info) == 0 && RegularAndAtMost(info, largest);
  if (read) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    read = ReadAtMost(ops, fd, largest, bytes);
  }
  ops.Close(fd);
  if (!read) return {Outcome::kUnreadable, {}};
  return {Outcome::kRead, std::move(bytes)};
}

}  // namespace tardix::platform
