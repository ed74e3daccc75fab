// The few file system calls the launch list file needs, behind virtual
// functions so that tests can make any one of them fail (a full disk, a
// denied open, a rename the system refuses) without a real full disk. The
// base class makes the real POSIX calls; each returns what the system call
// returns and leaves errno as the system call set it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tardix {

class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual int Stat(const char* path, struct stat* info);   // stat(2)
  virtual int Lstat(const char* path, struct stat* info);  // lstat(2)
  virtual ssize_t Readlink(const char* path, char* buffer, size_t size);  // readlink(2)
  virtual int Open(const char* path, int flags, mode_t mode);  // open(2)
  virtual ssize_t Read(int fd, void* buffer, size_t size);        // read(2)
  virtual ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset);  // pwrite(2)
  virtual int Fallocate(int fd, int mode, off_t offset, off_t length);  // fallocate(2)
  virtual int Ftruncate(int fd, off_t length);             // ftruncate(2)
  virtual int Fstat(int fd, struct stat* info);            // fstat(2)
  virtual int Fchmod(int fd, mode_t mode);                 // fchmod(2)
  virtual int Fchown(int fd, uid_t owner, gid_t group);    // fchown(2)
  virtual int Fsync(int fd);                               // fsync(2)
  virtual int Close(int fd);                               // close(2)
  virtual int Rename(const char* from, const char* to);    // rename(2)
  virtual int Unlink(const char* path);                    // unlink(2)
  virtual int Mkdir(const char* path, mode_t mode);        // mkdir(2)
  // The names in a folder, without "." and "..", through opendir(3) and
  // readdir(3). Returns false, with errno set, when the folder cannot be read.
  virtual bool ListFolder(const char* path, std::vector<std::string>& names);
  // kill(2) with signal 0: 0 when a process with that id exists and may be
  // signalled; -1 with ESRCH when none exists, EPERM when it is another
  // user's.
  virtual int ProbeProcess(pid_t pid);
};

// The real calls, shared by the whole program. Stateless.
FileOps& SystemFileOps();

}  // namespace tardix
