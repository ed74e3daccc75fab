// Whole-file rewrites: a new file renamed over the old one where that is
// possible, an in-place rewrite with its room reserved first where not.
#include "launchbox/file_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "launchbox/file_paths.h"
#include "launchbox/temp_files.h"

namespace tardix {
namespace {

// A temporary name is taken only when a run of this process with the same
// id left one behind; a hundred taken in a row means something else keeps
// making them, and the rewrite gives up rather than loop.
constexpr int kAttemptsForTempName = 100;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// pwrite(2) may write less than asked; loops until all is written.
bool WriteAllAt(FileOps& ops, int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ops.Pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

// Makes sure the file holds room for `new_size` bytes before any of its old
// bytes change, so that running out of room fails while they are intact.
// fallocate(2) with FALLOC_FL_KEEP_SIZE allocates the blocks without
// changing the content or the size. Where the file system has no fallocate,
// the file is grown with NUL bytes to the new size instead: the launch list
// reader stops at the first NUL, so the file still reads as the old list
// meanwhile, and a failed growth is cut off again.
bool ReserveRoom(FileOps& ops, int fd, off_t old_size, off_t new_size) {
  if (new_size == 0) return true;
  if (ops.Fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;  // ENOSPC, EDQUOT, EFBIG, EIO
  static constexpr char kZeros[65536] = {};
  for (off_t at = old_size; at < new_size;) {
    const auto chunk = static_cast<std::size_t>(std::min<off_t>(new_size - at, sizeof kZeros));
    if (!WriteAllAt(ops, fd, std::string_view(kZeros, chunk), at)) {
      const int error = errno;
      ops.Ftruncate(fd, old_size);
      errno = error;
      return false;
    }
    at += static_cast<off_t>(chunk);
  }
  return true;
}

// Rewrites the file through its own descriptor: reserve, write, cut to the
// new length, flush.
std::optional<RewriteFailure> RewriteInPlace(const std::string& path, std::string_view bytes,
                                             FileOps& ops) {
  // O_NONBLOCK: a FIFO put in the file's place fails here (ENXIO without a
  // reader) or below, rather than blocking.
  const int fd = ops.Open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return RewriteFailure::kCannotCreate;
  struct stat info {};
  if (ops.Fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ops.Close(fd);
    return RewriteFailure::kCannotCreate;
  }
  const auto new_size = static_cast<off_t>(bytes.size());
  if (!ReserveRoom(ops, fd, info.st_size, new_size)) {
    ops.Close(fd);
    return RewriteFailure::kCannotWrite;
  }
  const bool written =
      WriteAllAt(ops, fd, bytes, 0) && ops.Ftruncate(fd, new_size) == 0 && ops.Fsync(fd) == 0;
  const bool closed = ops.Close(fd) == 0;
  if (!written || !closed) return RewriteFailure::kCannotWrite;
  return std::nullopt;
}

struct Replaced {
  bool rewrite_in_place_instead = false;
  std::optional<RewriteFailure> failure;

  static Replaced Done() { return {}; }
  static Replaced InPlaceInstead() { return {true, std::nullopt}; }
  static Replaced Failed(RewriteFailure failure) { return {false, failure}; }
};

// Writes a new file beside `path` and renames it over the old one. `old` is
// the old file's status, or null when there is none yet.
Replaced ReplaceSafely(const std::string& path, const struct stat* old, std::string_view bytes,
                       FileOps& ops) {
  std::string temp_name;
  int fd = -1;
  for (int attempt = 0; attempt < kAttemptsForTempName && fd < 0; ++attempt) {
    temp_name = TempNameBeside(path, ::getpid(), attempt);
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
        return Replaced::Failed(RewriteFailure::kCannotWrite);
      default:
        return Replaced::Failed(RewriteFailure::kCannotCreate);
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

  if (!WriteAllAt(ops, fd, bytes, 0) || ops.Fsync(fd) != 0) {
    return give_up(Replaced::Failed(RewriteFailure::kCannotWrite));
  }
  if (ops.Close(fd) != 0) {
    ops.Unlink(temp_name.c_str());
    return Replaced::Failed(RewriteFailure::kCannotWrite);
  }
  if (ops.Rename(temp_name.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ops.Unlink(temp_name.c_str());
    // A file that is a mount point (EBUSY) or on another file system than
    // its folder (EXDEV) cannot be replaced, but it can be rewritten.
    if (error == EBUSY || error == EXDEV) return Replaced::InPlaceInstead();
    return Replaced::Failed(RewriteFailure::kCannotCreate);
  }
  // Makes the rename itself durable; the file is in place either way.
  const int folder = ops.Open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (folder >= 0) {
    ops.Fsync(folder);
    ops.Close(folder);
  }
  return Replaced::Done();
}

}  // namespace

std::optional<RewriteFailure> RewriteFile(const std::string& path, std::string_view bytes,
                                          FileOps& ops) {
  RemoveLeftoverTempFiles(path, ops);

  struct stat old {};
  const bool exists = ops.Lstat(path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return RewriteFailure::kCannotCreate;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return RewriteFailure::kCannotCreate;
    // No write bit is read-only for root as well, who passes open(2)'s check.
    if ((old.st_mode & kAnyWriteBit) == 0) return RewriteFailure::kCannotCreate;
    // rename(2) needs only the folder's permission; the file's own must
    // decide, as it would for a rewrite in place.
    const int probe = ops.Open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (probe < 0) return RewriteFailure::kCannotCreate;
    ops.Close(probe);
    // A new file would leave the other names with the old list.
    if (old.st_nlink > 1) return RewriteInPlace(path, bytes, ops);
  }
  Replaced replaced = ReplaceSafely(path, exists ? &old : nullptr, bytes, ops);
  if (!replaced.rewrite_in_place_instead) return replaced.failure;
  return RewriteInPlace(path, bytes, ops);
}

}  // namespace tardix
