// POSIX implementation of platform/follow_links.h. Only POSIX code lives
// here.
#include "platform/follow_links.h"

#include <limits.h>

#include "platform/path_parts.h"

namespace tardix::platform {
namespace {

// The kernel's own limit on links followed in one path lookup (MAXSYMLINKS,
// path_resolution(7)): a longer chain would fail to open anyway.
constexpr int kMostLinksInARow = 40;

}  // namespace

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

}  // namespace tardix::platform
