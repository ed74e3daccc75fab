// A new file beside the old one, written, flushed and renamed over it: a
// kill at any moment leaves the old file or the new one. Only POSIX code
// lives here.
#include "platform/posix/safe_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_parts.h"
#include "platform/posix/write_all.h"
#include "platform/temp_files.h"

namespace tardix::platform {
namespace {

// A temporary name is taken only when a run of this process with the same
// id left one behind; a hundred taken in a row means something else keeps
// making them, and the rewrite gives up rather than loop.
constexpr int kAttemptsForTempName = 100;

// The new file beside the target, open for writing.
struct TempFile {
  std::string name;
  int fd = -1;
};

// Creates a file under the first temporary name beside `path` that nobody
// holds. Nothing, with errno set, when none could be created.
std::optional<TempFile> CreateTempFileBeside(const std::string& path, FileOps& ops) {
  for (int attempt = 0; attempt < kAttemptsForTempName; ++attempt) {
    std::string name = TempNameBeside(path, ::getpid(), attempt);
    const int fd = ops.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile{std::move(name), fd};
    if (errno != EEXIST) break;
  }
  return std::nullopt;
}

// What it means for the rewrite when no temporary file could be created
// for the reason `error`.
Replaced WithoutTempFile(int error) {
  switch (error) {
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

// Closes and removes the temporary file, and gives back `outcome`.
Replaced Discard(const TempFile& temp, FileOps& ops, Replaced outcome) {
  ops.Close(temp.fd);
  ops.Unlink(temp.name.c_str());
  return outcome;
}

// Gives the new file the old one's owner and permission bits. False when
// the system refuses either, so the new file would differ from the old.
bool TakeOwnerAndMode(FileOps& ops, int fd, const struct stat& old) {
  struct stat fresh {};
  if (ops.Fstat(fd, &fresh) != 0) return false;
  if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
      ops.Fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // After fchown, which may clear set-user-ID and set-group-ID bits.
  return ops.Fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes all of `bytes` to the new file and flushes them to the disk.
bool WriteAndFlush(FileOps& ops, int fd, std::string_view bytes) {
  return WriteAllAt(ops, fd, bytes, 0) && ops.Fsync(fd) == 0;
}

// Removes the finished temporary file that could not be renamed over the
// target, and says what that means; errno is the rename's error.
Replaced AfterFailedRename(const TempFile& temp, FileOps& ops) {
  const int error = errno;
  ops.Unlink(temp.name.c_str());
  // A file that is a mount point (EBUSY) or on another file system than
  // its folder (EXDEV) cannot be replaced, but it can be rewritten.
  if (error == EBUSY || error == EXDEV) return Replaced::InPlaceInstead();
  return Replaced::Failed(RewriteFailure::kCannotCreate);
}

// Makes a rename in the folder of `path` durable. The file is in place
// either way, so a folder that cannot be opened or flushed changes nothing.
void FlushFolderOf(const std::string& path, FileOps& ops) {
  const int folder = ops.Open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (folder < 0) return;
  ops.Fsync(folder);
  ops.Close(folder);
}

}  // namespace

Replaced ReplaceSafely(const std::string& path, const struct stat* old, std::string_view bytes,
                       FileOps& ops) {
  const std::optional<TempFile> temp = CreateTempFileBeside(path, ops);
  if (!temp) return WithoutTempFile(errno);
  if (old != nullptr && !TakeOwnerAndMode(ops, temp->fd, *old)) {
    return Discard(*temp, ops, Replaced::InPlaceInstead());
  }
  if (!WriteAndFlush(ops, temp->fd, bytes)) {
    return Discard(*temp, ops, Replaced::Failed(RewriteFailure::kCannotWrite));
  }
  if (ops.Close(temp->fd) != 0) {
    ops.Unlink(temp->name.c_str());
    return Replaced::Failed(RewriteFailure::kCannotWrite);
  }
  if (ops.Rename(temp->name.c_str(), path.c_str()) != 0) return AfterFailedRename(*temp, ops);
  FlushFolderOf(path, ops);
  return Replaced::Done();
}

}  // namespace tardix::platform
