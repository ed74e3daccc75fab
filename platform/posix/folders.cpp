// POSIX implementation of platform/folders.h. Only POSIX code lives here.
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/path_parts.h"

namespace tardix::platform {

bool PathExists(const std::string& path, FileOps& ops) {
  struct stat info {};
  return ops.Lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path, FileOps& ops) {
  struct stat info {};
  return ops.Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreatePrivateFolders(const std::string& folder, FileOps& ops) {
  if (folder.empty()) return false;
  if (IsFolder(folder, ops)) return true;
  // The folder above, without its last '/'; none above the root or a bare name.
  const std::string_view above = SplitAtLastSlash(folder).folder;
  if (above.size() > 1 && !CreatePrivateFolders(std::string(above.substr(0, above.size() - 1)), ops)) return false;
  if (ops.Mkdir(folder.c_str(), 0700) == 0) return true;
  // Made meanwhile by someone else: as good.
  return errno == EEXIST && IsFolder(folder, ops);
}

}  // namespace tardix::platform
