// The temporary files a rewrite puts beside the file it replaces, named
// ".<name>.new-<pid>-<n>" after the file and the process that wrote them,
// and the removal of those whose process is gone (killed during a rewrite).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace tardix::platform {

// "dir/.name.new-<pid>-<attempt>" beside "dir/name".
std::string TempNameBeside(const std::string& path, pid_t pid, int attempt);

// The process id in `entry` when it is a temporary file's name for a file
// called `base` ("." base ".new-" digits "-" digits); nothing otherwise.
std::optional<pid_t> TempFileOwner(std::string_view entry, std::string_view base);

// Deletes the temporary files beside `path` whose process no longer exists.
// Files of running processes (this one included) are left to them. Does
// what it can and reports nothing: a leftover that stays does no harm but
// take room.
void RemoveLeftoverTempFiles(const std::string& path, FileOps& ops);

}  // namespace tardix::platform
