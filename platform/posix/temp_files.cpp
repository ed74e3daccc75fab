// POSIX part of platform/temp_files.h: removing the temporary files of
// processes that are gone. Only POSIX code lives here.
#include "platform/temp_files.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/path_parts.h"

namespace tardix::platform {

void RemoveLeftoverTempFiles(const std::string& path, FileOps& ops) {
  const std::string folder = FolderOf(path);
  const std::string base(SplitAtLastSlash(path).name);
  std::vector<std::string> names;
  if (!ops.ListFolder(folder.c_str(), names)) return;
  const pid_t self = ::getpid();
  for (const std::string& name : names) {
    const std::optional<pid_t> owner = TempFileOwner(name, base);
    if (!owner || *owner == self) continue;
    // EPERM means the process exists but is another user's.
    if (ops.ProbeProcess(*owner) == 0 || errno != ESRCH) continue;
    ops.Unlink((folder + "/" + name).c_str());
  }
}

}  // namespace tardix::platform
