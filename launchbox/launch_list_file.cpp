// Reading the launch list file whole, and rewriting it whole without losing
// the old one when the write fails.
#include "launchbox/launch_list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "launchbox/launch_list_format.h"

namespace tardix {
namespace {

constexpr int kAttemptsForTempName = 100;

// write(2) may write less than asked; loops until all is written.
bool WriteAll(FileOps& ops, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ops.Write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {  // no progress and no error: treat as a full disk
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReadAll(FileOps& ops, int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ops.Read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// "dir/.name.new-<pid>-<n>" beside "dir/name".
std::string TempNameBeside(const std::string& file_name, int attempt) {
  const std::size_t slash = file_name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : file_name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  return folder + "." + base + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

std::string FolderOf(const std::string& file_name) {
  const std::size_t slash = file_name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file_name.substr(0, slash);
}

// Rewrites the file through its own descriptor: truncate, write, flush.
std::optional<std::string> WriteInPlace(const std::string& file_name, std::string_view bytes,
                                        FileOps& ops) {
  const int fd = ops.Open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return CannotCreateFileMessage(file_name);
  const bool written = WriteAll(ops, fd, bytes) && ops.Fsync(fd) == 0;
  const bool closed = ops.Close(fd) == 0;
  if (!written || !closed) return std::string(kStreamWriteErrorMessage);
  return std::nullopt;
}

struct Replaced {
  bool write_in_place_instead = false;
  std::optional<std::string> error;

  static Replaced Done() { return {}; }
  static Replaced InPlaceInstead() { return {true, std::nullopt}; }
  static Replaced Failed(std::string message) { return {false, std::move(message)}; }
};

// Writes a new file beside `file_name` and renames it over the old one.
// `old` is the old file's status, or null when there is none yet.
Replaced ReplaceSafely(const std::string& file_name, const struct stat* old,
                       std::string_view bytes, FileOps& ops) {
  std::string temp_name;
  int fd = -1;
  for (int attempt = 0; attempt < kAttemptsForTempName && fd < 0; ++attempt) {
    temp_name = TempNameBeside(file_name, attempt);
    fd = ops.Open(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    switch (errno) {
      case EACCES:
      case EPERM:
      case EROFS:  // the folder takes no new file
        return Replaced::InPlaceInstead();
      case ENOSPC:
      case EDQUOT:
        return Replaced::Failed(kStreamWriteErrorMessage);
      default:
        return Replaced::Failed(CannotCreateFileMessage(file_name));
    }
  }

  auto give_up = [&](Replaced outcome) {
    ops.Close(fd);
    ops.Unlink(temp_name.c_str());
    return outcome;
  };

  if (old != nullptr) {
    struct stat fresh {};
    if (ops.Fstat(fd, &fresh) != 0) return give_up(Replaced::InPlaceInstead());
    if ((fresh.st_uid != old->st_uid || fresh.st_gid != old->st_gid) &&
        ops.Fchown(fd, old->st_uid, old->st_gid) != 0) {
      return give_up(Replaced::InPlaceInstead());
    }
    // After fchown, which may clear set-user-ID and set-group-ID bits.
    if (ops.Fchmod(fd, old->st_mode & 07777) != 0) return give_up(Replaced::InPlaceInstead());
  }

  if (!WriteAll(ops, fd, bytes) || ops.Fsync(fd) != 0) {
    return give_up(Replaced::Failed(kStreamWriteErrorMessage));
  }
  if (ops.Close(fd) != 0) {
    ops.Unlink(temp_name.c_str());
    return Replaced::Failed(kStreamWriteErrorMessage);
  }
  if (ops.Rename(temp_name.c_str(), file_name.c_str()) != 0) {
    ops.Unlink(temp_name.c_str());
    return Replaced::Failed(CannotCreateFileMessage(file_name));
  }
  // Makes the rename itself durable; the file is in place either way.
  const int folder = ops.Open(FolderOf(file_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (folder >= 0) {
    ops.Fsync(folder);
    ops.Close(folder);
  }
  return Replaced::Done();
}

}  // namespace

std::string CannotOpenFileMessage(const std::string& file_name) {
  return "Cannot open file " + file_name;
}

std::string CannotCreateFileMessage(const std::string& file_name) {
  return "Cannot create file " + file_name;
}

LoadedLaunchList LoadLaunchList(const std::string& file_name, FileOps& ops) {
  struct stat info {};
  if (ops.Stat(file_name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};

  const int fd = ops.Open(file_name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {LaunchList(), CannotOpenFileMessage(file_name)};
  std::string bytes;
  const bool read = ReadAll(ops, fd, bytes);
  ops.Close(fd);
  if (!read) return {LaunchList(), CannotOpenFileMessage(file_name)};
  return {ParseLaunchList(bytes), std::nullopt};
}

std::optional<std::string> SaveLaunchList(const LaunchList& list, const std::string& file_name,
                                          FileOps& ops) {
  const std::string bytes = FormatLaunchList(list);

  struct stat old {};
  const bool exists = ops.Lstat(file_name.c_str(), &old) == 0;
  const int lstat_error = exists ? 0 : errno;
  const bool replaceable = exists && S_ISREG(old.st_mode) && old.st_nlink == 1;
  if (replaceable) {
    // rename(2) needs only the folder's permission; the file's own must
    // decide, as it would for a rewrite in place.
    const int probe = ops.Open(file_name.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (probe < 0) return CannotCreateFileMessage(file_name);
    ops.Close(probe);
  }
  if (replaceable || lstat_error == ENOENT) {
    Replaced replaced = ReplaceSafely(file_name, replaceable ? &old : nullptr, bytes, ops);
    if (!replaced.write_in_place_instead) return replaced.error;
  }
  return WriteInPlace(file_name, bytes, ops);
}

}  // namespace tardix
