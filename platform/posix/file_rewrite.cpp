// POSIX implementation of platform/file_rewrite.h: a new file renamed over
// the old one where that is possible (posix/safe_replacement.cpp), an
// in-place rewrite with its room reserved first where not. Only POSIX code
// lives here.
#include "platform/file_rewrite.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/safe_replacement.h"
#include "platform/posix/write_all.h"
#include "platform/temp_files.h"

namespace tardix::platform {
namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// Makes sure the file holds room for `new_size` bytes before any of its old
// bytes change, so that running out of room fails while they are intact.
// fallocate(2) with FALLOC_FL_KEEP_SIZE allocates the blocks without
// changing the content or the size. Where the file system has no fallocate,
// the file is grown with NUL bytes to the new size instead: a reader that
// stops at the first NUL, as the launch list's does, still finds the old
// text meanwhile, and a failed growth is cut off again.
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

}  // namespace tardix::platform
