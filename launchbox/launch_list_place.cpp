// Choosing the launch list file's folder, and making it at the first save.
#include "launchbox/launch_list_place.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "launchbox/launch_list_file.h"

namespace tardix {
namespace {

bool Exists(const std::string& path, FileOps& ops) {
  struct stat info {};
  return ops.Lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path, FileOps& ops) {
  struct stat info {};
  return ops.Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::optional<std::string> ConfigHome(const ListPlaceEnvironment& environment) {
  if (environment.xdg_config_home && !environment.xdg_config_home->empty() &&
      environment.xdg_config_home->front() == '/') {
    return environment.xdg_config_home;
  }
  if (environment.home && !environment.home->empty() && environment.home->front() == '/') {
    return Join(*environment.home, ".config");
  }
  return std::nullopt;
}

LaunchListPlace CurrentFolderLaunchListPlace() { return {kLaunchListFileName, ""}; }

LaunchListPlace ConfigLaunchListPlace(const ListPlaceEnvironment& environment, FileOps& ops) {
  const std::optional<std::string> config_home = ConfigHome(environment);
  if (!config_home) return CurrentFolderLaunchListPlace();
  const std::string folder = Join(*config_home, "tardix");
  const std::string in_config = Join(folder, kLaunchListFileName);
  if (Exists(in_config, ops)) return {in_config, ""};
  // A list an earlier version kept in the home folder (a menu start ran
  // there) stays where it is, so that nothing moves behind the user's back.
  if (environment.home && !environment.home->empty() && environment.home->front() == '/') {
    const std::string in_home = Join(*environment.home, kLaunchListFileName);
    if (Exists(in_home, ops) && !IsFolder(in_home, ops)) return {in_home, ""};
  }
  return {in_config, folder};
}

LaunchListPlace ChooseLaunchListPlace(const std::vector<std::string>& arguments,
                                      const ListPlaceEnvironment& environment, FileOps& ops) {
  const bool from_menu = arguments.size() > 1 &&
                         std::find(arguments.begin() + 1, arguments.end(), kConfigFolderOption) != arguments.end();
  return from_menu ? ConfigLaunchListPlace(environment, ops) : CurrentFolderLaunchListPlace();
}

ListPlaceEnvironment ProcessListPlaceEnvironment() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  ListPlaceEnvironment environment{variable("XDG_CONFIG_HOME"), variable("HOME")};
  if (!environment.home) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
      environment.home = std::string(found->pw_dir);
    }
  }
  return environment;
}

bool CreateFolders(const std::string& folder, FileOps& ops) {
  if (folder.empty()) return false;
  if (IsFolder(folder, ops)) return true;
  const std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !CreateFolders(folder.substr(0, slash), ops)) return false;
  if (ops.Mkdir(folder.c_str(), 0700) == 0) return true;
  // Made meanwhile by someone else: as good.
  return errno == EEXIST && IsFolder(folder, ops);
}

}  // namespace tardix
