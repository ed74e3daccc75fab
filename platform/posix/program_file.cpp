// POSIX implementation of platform/program_file.h: readlink(2) and stat(2)
// on the /proc link.
#include "platform/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tardix::platform {

// Finds the path and file identity behind a link to a program. Either failing call returns early
// with `error` filled in; `readable` is set only after both succeed.
ProgramFile ProgramFileOf(const std::string& exe_link) {
  ProgramFile file;
  char target[4096];
  const ssize_t length = readlink(exe_link.c_str(), target, sizeof target - 1);
  if (length < 0) {
    file.error = "its program file cannot be read: " + std::string(std::strerror(errno));
    return file;
  }
  // readlink adds no terminating NUL, so the length bounds the copy.
  file.path.assign(target, static_cast<size_t>(length));
  struct stat status {};
  // Following the link itself, not the path text, identifies the running file even after a rename.
  if (stat(exe_link.c_str(), &status) != 0) {
    file.error = "its program file cannot be read: " + std::string(std::strerror(errno));
    return file;
  }
  file.device = static_cast<uint64_t>(status.st_dev);
  file.inode = static_cast<uint64_t>(status.st_ino);
  file.links = static_cast<uint64_t>(status.st_nlink);
  file.readable = true;
  return file;
}

}  // namespace tardix::platform
