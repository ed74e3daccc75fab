// The user's configuration and cache folders. Portable: plain string work
// on the environment, the same on every system this program is built for.
#include "platform/user_folders.h"

#include <cstdlib>

#include "platform/path_parts.h"
#include "platform/user_home.h"

namespace tardix::platform {
namespace {

// The tests run in this order because front() needs a non-empty string; an unset, empty or
// relative path all count as not absolute.
bool Absolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

// An absolute variable is returned unchanged, without `below_home`; a relative one is passed over
// as if unset. With the variable "cfg" and home "/home/u", ".config" gives "/home/u/.config".
std::optional<std::string> BaseFolder(const std::optional<std::string>& variable, const UserFolderEnvironment& environment,
                                      std::string_view below_home) {
  if (Absolute(variable)) return variable;
  if (Absolute(environment.home)) return JoinPath(*environment.home, below_home);
  return std::nullopt;
}

std::optional<ProgramFilePlace> PlaceIn(const std::optional<std::string>& base, std::string_view name) {
  if (!base) return std::nullopt;
  std::string folder = JoinPath(*base, kProgramFolderName);
  std::string path = JoinPath(folder, name);
  // `path` was built from `folder` above, so `folder` can be moved from only here.
  return ProgramFilePlace{std::move(path), std::move(folder)};
}

}  // namespace

std::optional<std::string> ConfigHome(const UserFolderEnvironment& environment) {
  return BaseFolder(environment.xdg_config_home, environment, ".config");
}

std::optional<std::string> CacheHome(const UserFolderEnvironment& environment) {
  return BaseFolder(environment.xdg_cache_home, environment, ".cache");
}

std::optional<ProgramFilePlace> ConfigFilePlace(const UserFolderEnvironment& environment, std::string_view name) {
  return PlaceIn(ConfigHome(environment), name);
}

std::optional<ProgramFilePlace> CacheFilePlace(const UserFolderEnvironment& environment, std::string_view name) {
  return PlaceIn(CacheHome(environment), name);
}

UserFolderEnvironment ProcessUserFolderEnvironment() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  // The initialisers go by position and must follow the member order of UserFolderEnvironment:
  // configuration, home, cache.
  UserFolderEnvironment environment{variable("XDG_CONFIG_HOME"), variable("HOME"), variable("XDG_CACHE_HOME")};
  // The lambda has turned an empty HOME into nothing, so this test covers both unset and empty. A
  // relative HOME is kept and not replaced from the database; BaseFolder then rejects it.
  if (!environment.home) environment.home = HomeFolderFromUserDatabase();
  return environment;
}

}  // namespace tardix::platform
