// A process's program file, through /proc.
#include "app/program_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace tardix {
namespace {

// What readlink(2) on /proc/PID/exe adds to the path of a file that was
// removed (proc(5)).
constexpr char kDeletedSuffix[] = " (deleted)";

// The path a removed file had, or nothing for a file that is still there,
// whatever its name.
std::optional<std::string> RemovedFromPath(const ProgramFile& file) {
  const std::string suffix = kDeletedSuffix;
  const std::string& path = file.path;
  if (file.links != 0 || path.size() <= suffix.size() ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  return path.substr(0, path.size() - suffix.size());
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
  file.links = status.st_nlink;
  file.readable = true;
  return file;
}

bool SameProgramFile(const ProgramFile& ours, const ProgramFile& theirs) {
  if (!ours.readable || !theirs.readable) return false;
  if (ours.device == theirs.device && ours.inode == theirs.inode) return true;
  const std::optional<std::string> replaced = RemovedFromPath(theirs);
  return replaced && *replaced == ours.path;
}

}  // namespace tardix
