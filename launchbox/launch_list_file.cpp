// Reading the launch list file whole but bounded, and rewriting it whole.
#include "launchbox/launch_list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "launchbox/file_paths.h"
#include "launchbox/file_rewrite.h"
#include "launchbox/launch_list_format.h"

namespace tardix {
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

bool ReadableAsList(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_size <= kLargestLaunchListFile;
}

}  // namespace

std::string CannotOpenFileMessage(const std::string& file_name) {
  return "Cannot open file " + file_name;
}

std::string CannotCreateFileMessage(const std::string& file_name) {
  return "Cannot create file " + file_name;
}

std::string CannotStoreLineBreakMessage(const std::string& file_name) {
  return "Cannot store a name or path holding a line break in file " + file_name;
}

LoadedLaunchList LoadLaunchList(const std::string& file_name, FileOps& ops) {
  return LoadLaunchListFrom(file_name, file_name, ops);
}

LoadedLaunchList LoadLaunchListFrom(const std::string& file_name, const std::string& shown_name,
                                    FileOps& ops) {
  const LoadedLaunchList cannot_open{LaunchList(), CannotOpenFileMessage(shown_name)};
  struct stat info {};
  if (ops.Stat(file_name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
  // Checked before opening, so that no device is opened at all, and again
  // on the open file, which is the one read.
  if (!ReadableAsList(info)) return cannot_open;
  const int fd = ops.Open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return cannot_open;
  std::string bytes;
  bool read = ops.Fstat(fd, &info) == 0 && ReadableAsList(info);
  if (read) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    read = ReadAtMost(ops, fd, kLargestLaunchListFile, bytes);
  }
  ops.Close(fd);
  if (!read) return cannot_open;
  return {ParseLaunchList(bytes), std::nullopt};
}

std::optional<std::string> SaveLaunchList(const LaunchList& list, const std::string& file_name,
                                          FileOps& ops) {
  return SaveLaunchListTo(list, file_name, file_name, ops);
}

std::optional<std::string> SaveLaunchListTo(const LaunchList& list, const std::string& file_name,
                                            const std::string& shown_name, FileOps& ops) {
  if (HoldsLineBreak(list)) return CannotStoreLineBreakMessage(shown_name);
  const std::optional<std::string> target = FollowLinks(file_name, ops);
  if (!target) return CannotCreateFileMessage(shown_name);
  const std::optional<RewriteFailure> failure = RewriteFile(*target, FormatLaunchList(list), ops);
  if (!failure) return std::nullopt;
  if (*failure == RewriteFailure::kCannotWrite) return std::string(kStreamWriteErrorMessage);
  return CannotCreateFileMessage(shown_name);
}

}  // namespace tardix
