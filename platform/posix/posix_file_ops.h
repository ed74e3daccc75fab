// FileOps through the real system calls. Only POSIX code lives here. Tests
// derive from it to fail chosen calls and pass the others on.
#pragma once

#include "platform/file_ops.h"

namespace tardix::platform {

class PosixFileOps : public FileOps {
 public:
  int Stat(const char* path, struct stat* info) override;
  int Lstat(const char* path, struct stat* info) override;
  ssize_t Readlink(const char* path, char* buffer, size_t size) override;
  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override;
  int Fallocate(int fd, int mode, off_t offset, off_t length) override;
  int Ftruncate(int fd, off_t length) override;
  int Fstat(int fd, struct stat* info) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;
  int Fsync(int fd) override;
  int Close(int fd) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Mkdir(const char* path, mode_t mode) override;
  bool ListFolder(const char* path, std::vector<std::string>& names) override;
  int ProbeProcess(pid_t pid) override;
};

}  // namespace tardix::platform
