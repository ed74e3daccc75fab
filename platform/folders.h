// Whether a path names something or a folder, and making a chain of
// folders, through FileOps.
#pragma once

#include <string>

#include "platform/file_ops.h"

namespace tardix::platform {

// True when something is at `path`, whatever it is; a symbolic link counts
// even when it leads nowhere (lstat(2)).
bool PathExists(const std::string& path, FileOps& ops);

// True when `path` is a folder or a symbolic link to one (stat(2)).
bool IsFolder(const std::string& path, FileOps& ops);

// Creates `folder` and any missing folder above it, each with mode 0700:
// only the owner may enter them. True when it exists (as a folder) in the
// end, also when someone else made it meanwhile; false for an empty path
// and where something else is in the way.
bool CreatePrivateFolders(const std::string& folder, FileOps& ops);

}  // namespace tardix::platform
