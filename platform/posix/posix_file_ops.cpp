// POSIX implementation of platform/file_ops.h. Only POSIX code lives here.
#include "platform/posix/posix_file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tardix::platform {

// Forwards file operations to the system calls, handing back their results with errno as the call
// left it. Nothing is retried, so short reads and EINTR reach the caller. ListFolder is the
// exception: it loops over a directory and sets errno itself. The class adds no state, so one
// shared instance serves all callers.
int PosixFileOps::Stat(const char* path, struct stat* info) { return ::stat(path, info); }
int PosixFileOps::Lstat(const char* path, struct stat* info) { return ::lstat(path, info); }
ssize_t PosixFileOps::Readlink(const char* path, char* buffer, size_t size) {
  return ::readlink(path, buffer, size);
}
int PosixFileOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t PosixFileOps::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t PosixFileOps::Pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  return ::pwrite(fd, buffer, size, offset);
}
int PosixFileOps::Fallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}
int PosixFileOps::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int PosixFileOps::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int PosixFileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int PosixFileOps::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int PosixFileOps::Fsync(int fd) { return ::fsync(fd); }
int PosixFileOps::Close(int fd) { return ::close(fd); }
int PosixFileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int PosixFileOps::Mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int PosixFileOps::Unlink(const char* path) { return ::unlink(path); }

// Appends to `names` without clearing it; if reading fails midway, the entries found so far stay
// there and the result is false.
bool PosixFileOps::ListFolder(const char* path, std::vector<std::string>& names) {
  DIR* folder = ::opendir(path);
  if (folder == nullptr) return false;
  int error = 0;
  for (;;) {
    errno = 0;  // readdir(3) returns null both at the end and on an error
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    // Only the exact names "." and ".." are dropped; ".config" is kept.
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(folder);
  // Set after closedir, which may change errno itself.
  errno = error;
  return error == 0;
}

// Signal 0 sends nothing and only checks: -1 with ESRCH means no such process, with EPERM that it
// exists but may not be signalled.
int PosixFileOps::ProbeProcess(pid_t pid) { return ::kill(pid, 0); }

FileOps& SystemFileOps() {
  static PosixFileOps ops;
  return ops;
}

}  // namespace tardix::platform
