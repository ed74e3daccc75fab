// The few file system calls that reading and rewriting a file need, behind
// virtual functions, so that tests can make any one of them fail (a full
// disk, a denied open, a rename the system refuses) without a real full
// disk, or keep a whole file system in memory. Each function returns what
// the system call of its name returns and leaves errno as that call set it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tardix::platform {

class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual int Stat(const char* path, struct stat* info) = 0;   // stat(2)
  virtual int Lstat(const char* path, struct stat* info) = 0;  // lstat(2)
  virtual ssize_t Readlink(const char* path, char* buffer, size_t size) = 0;  // readlink(2)
  virtual int Open(const char* path, int flags, mode_t mode) = 0;  // open(2)
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;        // read(2)
  virtual ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) = 0;  // pwrite(2)
  virtual int Fallocate(int fd, int mode, off_t offset, off_t length) = 0;  // fallocate(2)
  virtual int Ftruncate(int fd, off_t length) = 0;             // ftruncate(2)
  virtual int Fstat(int fd, struct stat* info) = 0;            // fstat(2)
  virtual int Fchmod(int fd, mode_t mode) = 0;                 // fchmod(2)
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;    // fchown(2)
  virtual int Fsync(int fd) = 0;                               // fsync(2)
  virtual int Close(int fd) = 0;                               // close(2)
  virtual int Rename(const char* from, const char* to) = 0;    // rename(2)
  virtual int Unlink(const char* path) = 0;                    // unlink(2)
  virtual int Mkdir(const char* path, mode_t mode) = 0;        // mkdir(2)
  // The names in a folder, without "." and "..", through opendir(3) and
  // readdir(3). Returns false, with errno set, when the folder cannot be read.
  virtual bool ListFolder(const char* path, std::vector<std::string>& names) = 0;
  // kill(2) with signal 0: 0 when a process with that id exists and may be
  // signalled; -1 with ESRCH when none exists, EPERM when it is another
  // user's.
  virtual int ProbeProcess(pid_t pid) = 0;
};

// The real calls (platform/posix/posix_file_ops.h), shared by the whole
// program. Stateless, so any thread may use it.
FileOps& SystemFileOps();

}  // namespace tardix::platform
