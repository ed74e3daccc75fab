// Whether a process's program file is this program's.
#include "app/program_identity.h"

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

bool SameProgramFile(const ProgramFile& ours, const ProgramFile& theirs) {
  if (!ours.readable || !theirs.readable) return false;
  if (ours.device == theirs.device && ours.inode == theirs.inode) return true;
  const std::optional<std::string> replaced = RemovedFromPath(theirs);
  return replaced && *replaced == ours.path;
}

}  // namespace tardix
