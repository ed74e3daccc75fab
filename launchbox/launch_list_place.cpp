// Choosing the launch list file's folder, and making it at the first save.
#include "launchbox/launch_list_place.h"

#include <algorithm>

#include "launchbox/launch_list_file.h"
#include "platform/folders.h"
#include "platform/path_parts.h"

namespace tardix {

LaunchListPlace CurrentFolderLaunchListPlace() { return {kLaunchListFileName, ""}; }

LaunchListPlace ConfigLaunchListPlace(const platform::UserFolderEnvironment& environment, platform::FileOps& ops) {
  const std::optional<platform::ProgramFilePlace> in_config = platform::ConfigFilePlace(environment, kLaunchListFileName);
  if (!in_config) return CurrentFolderLaunchListPlace();
  if (platform::PathExists(in_config->path, ops)) return {in_config->path, ""};
  // A list an earlier version kept in the home folder (a menu start ran
  // there) stays where it is, so that nothing moves behind the user's back.
  if (environment.home && !environment.home->empty() && environment.home->front() == '/') {
    const std::string in_home = platform::JoinPath(*environment.home, kLaunchListFileName);
    if (platform::PathExists(in_home, ops) && !platform::IsFolder(in_home, ops)) return {in_home, ""};
  }
  return {in_config->path, in_config->folder};
}

LaunchListPlace ChooseLaunchListPlace(const std::vector<std::string>& arguments,
                                      const platform::UserFolderEnvironment& environment,
                                      platform::FileOps& ops) {
  const bool from_menu = arguments.size() > 1 &&
                         std::find(arguments.begin() + 1, arguments.end(), kConfigFolderOption) != arguments.end();
  return from_menu ? ConfigLaunchListPlace(environment, ops) : CurrentFolderLaunchListPlace();
}

}  // namespace tardix
