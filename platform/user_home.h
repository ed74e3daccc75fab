// What the system's user database gives for this process's user: its home
// folder and its name.
#pragma once

#include <optional>
#include <string>

namespace tardix::platform {

// The home folder of the user this process runs as (its real user id), as
// the password database has it (getpwuid_r(3)); nothing when the user has
// no entry or the entry no home. Any thread.
std::optional<std::string> HomeFolderFromUserDatabase();

// The login name of the same user (its real user id); nothing when the
// user has no entry or the entry no name. Any thread.
std::optional<std::string> UserNameFromUserDatabase();

}  // namespace tardix::platform
