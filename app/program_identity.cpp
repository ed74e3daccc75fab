// A process's program file, through /proc.
#include "app/program_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tardix {
namespace {

constexpr char kDeletedSuffix[] = " (deleted)";

std::string WithoutDeletedSuffix(const std::string& path) {
  const std::string suffix = kDeletedSuffix;
  if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return path.substr(0, path.size() - suffix.size());
  }
  return path;
}

}  // namespace

ProgramFile ProgramFileOf(const std::string& exe_link) {
  ProgramFile file;
  char target[4096];
  const ssize_t length = readlink(exe_link.c_str(), target, sizeof target - 1);
  if (length < 0) {
    file.error = "its program file cannot be read: " + std::string(std::strerror(errno));
    return file;
  }
  file.path.assign(target, static_cast<size_t>(length));
  struct stat status {};
  if (stat(exe_link.c_str(), &status) != 0) {
    file.error = "its program file cannot be read: " + std::string(std::strerror(errno));
    return file;
  }
  file.device = status.st_dev;
  file.inode = status.st_ino;
  file.readable = true;
  return file;
}

bool SameProgramFile(const ProgramFile& ours, const ProgramFile& theirs) {
  if (!ours.readable || !theirs.readable) return false;
  if (ours.device == theirs.device && ours.inode == theirs.inode) return true;
  return WithoutDeletedSuffix(ours.path) == WithoutDeletedSuffix(theirs.path);
}

}  // namespace tardix
