// The home folder the system's user database gives for this process's user.
#pragma once

#include <optional>
#include <string>

namespace tardix::platform {

// The home folder of the user this process runs as (its real user id), as
// the password database has it (getpwuid_r(3)); nothing when the user has
// no entry or the entry no home. Any thread.
std::optional<std::string> HomeFolderFromUserDatabase();

}  // namespace tardix::platform
