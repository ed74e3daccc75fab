// Where Tardix keeps a user's files, by the XDG Base Directory rules: the
// configuration folder ($XDG_CONFIG_HOME, else ~/.config) for tardix.ini,
// settings.ini and shortcuts.ini, the cache folder ($XDG_CACHE_HOME, else
// ~/.cache) for the calibration cache, each in a folder "tardix" of its own.
// The one place that reads these variables; pure but for
// ProcessUserFolderEnvironment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tardix::platform {

// The variables the rules read. Unset ones are nothing; an empty one
// counts as unset.
struct UserFolderEnvironment {
  std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
  std::optional<std::string> home;             // $HOME, or the user's home from the password database
  std::optional<std::string> xdg_cache_home;   // $XDG_CACHE_HOME
};

// The name of Tardix's own folder in the configuration and cache folders.
inline constexpr char kProgramFolderName[] = "tardix";

// The configuration folder: $XDG_CONFIG_HOME when it is an absolute path,
// else $HOME/.config when $HOME is one. The rules call a relative path
// invalid, to be ignored: "relative/cfg" is never taken as a folder below
// the current one. Nothing when neither can be had.
std::optional<std::string> ConfigHome(const UserFolderEnvironment& environment);

// The cache folder, likewise: $XDG_CACHE_HOME when absolute, else
// $HOME/.cache.
std::optional<std::string> CacheHome(const UserFolderEnvironment& environment);

// A file Tardix keeps, and the folder a save makes first when it is missing
// (private to the user, as the rules ask: CreatePrivateFolders).
struct ProgramFilePlace {
  std::string path;
  std::string folder;
};

// <configuration folder>/tardix/<name> and <cache folder>/tardix/<name>;
// nothing when there is no such folder.
std::optional<ProgramFilePlace> ConfigFilePlace(const UserFolderEnvironment& environment, std::string_view name);
std::optional<ProgramFilePlace> CacheFilePlace(const UserFolderEnvironment& environment, std::string_view name);

// The variables of this process; the password database's home folder when
// $HOME is unset or empty.
UserFolderEnvironment ProcessUserFolderEnvironment();

}  // namespace tardix::platform
