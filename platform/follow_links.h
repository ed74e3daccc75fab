// Finding the file that writing to a path would reach through symbolic
// links.
#pragma once

#include <optional>
#include <string>

#include "platform/file_ops.h"

namespace tardix::platform {

// Follows `path` while it is a symbolic link, as open(2) would, and gives
// the last path reached: a file that is no link, or one that does not exist
// (the file a dangling link would create). A relative link is taken from
// the link's own folder. Nothing when a link cannot be read or there are
// more than 40 in a row (the kernel's limit for a path, see path_resolution(7)).
std::optional<std::string> FollowLinks(const std::string& path, FileOps& ops);

}  // namespace tardix::platform
