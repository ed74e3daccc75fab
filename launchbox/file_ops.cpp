// FileOps: the real POSIX calls (Linux only).
#include "launchbox/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tardix {

// Passes each request straight to the POSIX call, without retry or loop: a read or write may move
// fewer bytes than asked or fail with EINTR, and the caller has to deal with that.
int FileOps::Stat(const char* path, struct stat* info) { return ::stat(path, info); }
int FileOps::Lstat(const char* path, struct stat* info) { return ::lstat(path, info); }
int FileOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t FileOps::Write(int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); }
int FileOps::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }

// The object is built once, on the first call, even when several threads make it together, and all
// callers share it.
FileOps& SystemFileOps() {
  static FileOps ops;
  return ops;
}

}  // namespace tardix
