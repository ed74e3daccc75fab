// Choosing the launch list file's folder, and making it at the first save.
#include "launchbox/launch_list_place.h"

#include <algorithm>
#include <cstdlib>

#include "launchbox/launch_list_file.h"
#include "platform/folders.h"
#include "platform/user_home.h"

namespace tardix {
namespace {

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

LaunchListPlace ConfigLaunchListPlace(const ListPlaceEnvironment& environment, platform::FileOps& ops) {
  const std::optional<std::string> config_home = ConfigHome(environment);
  if (!config_home) return CurrentFolderLaunchListPlace();
  const std::string folder = Join(*config_home, "tardix");
  const std::string in_config = Join(folder, kLaunchListFileName);
  if (platform::PathExists(in_config, ops)) return {in_config, ""};
  // A list an earlier version kept in the home folder (a menu start ran
  // there) stays where it is, so that nothing moves behind the user's back.
  if (environment.home && !environment.home->empty() && environment.home->front() == '/') {
    const std::string in_home = Join(*environment.home, kLaunchListFileName);
    if (platform::PathExists(in_home, ops) && !platform::IsFolder(in_home, ops)) return {in_home, ""};
  }
  return {in_config, folder};
}

LaunchListPlace ChooseLaunchListPlace(const std::vector<std::string>& arguments,
                                      const ListPlaceEnvironment& environment, platform::FileOps& ops) {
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
  if (!environment.home) environment.home = platform::HomeFolderFromUserDatabase();
  return environment;
}

}  // namespace tardix
