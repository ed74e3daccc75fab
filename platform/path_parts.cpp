// Splitting paths at their last '/'. Portable: the same on every system this
// program is built for, so it sits beside its header rather than in posix/.
#include "platform/path_parts.h"

namespace tardix::platform {

PathParts SplitAtLastSlash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string FolderOf(std::string_view path) {
  const std::string_view folder = SplitAtLastSlash(path).folder;
  if (folder.empty()) return ".";
  // The '/' that ends the folder goes, unless it is the root itself.
  return std::string(folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace tardix::platform
