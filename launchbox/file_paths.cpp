// Path pieces and symbolic link resolution for the launch list file.
#include "launchbox/file_paths.h"

#include <limits.h>

namespace tardix {
namespace {

// The kernel's own limit on links followed in one path lookup (MAXSYMLINKS,
// path_resolution(7)): a longer chain would fail to open anyway.
constexpr int kMostLinksInARow = 40;

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> FollowLinks(const std::string& path, FileOps& ops) {
  std::string current = path;
  for (int hop = 0; hop <= kMostLinksInARow; ++hop) {
    struct stat info {};
    // A path that cannot be looked at is given back: whoever opens it next
    // meets the same error and reports it.
    if (ops.Lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t length = ops.Readlink(current.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    const std::string link(target, static_cast<std::size_t>(length));
    const std::string folder = FolderOf(current);
    current = link.front() == '/' ? link : (folder == "/" ? "/" : folder + "/") + link;
  }
  return std::nullopt;
}

}  // namespace tardix
