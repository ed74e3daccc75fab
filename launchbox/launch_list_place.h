// Where the launch list file is kept. Started from a terminal, Tardix keeps
// "tardix.ini" in its current folder; started from the desktop's menu, in
// the user's configuration folder, unless an earlier version left a list in
// the home folder, which is then used where it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/user_folders.h"

namespace tardix {

// The command-line option the desktop entry passes: keep the list in the
// configuration folder rather than in the current one.
inline constexpr char kConfigFolderOption[] = "--config-folder";

struct LaunchListPlace {
  std::string path;  // the file to read and to write
  // The folder that a save creates first when it is missing, private as
  // the base directory rules ask (platform::CreatePrivateFolders); "" when
  // the file's folder is taken as it is: the current folder, the home folder.
  std::string folder_to_create;
};

// The list's place for a start with the option: <config>/tardix/tardix.ini
// (platform::ConfigFilePlace) when that exists (whatever it is: a later load or save reports it), else
// $HOME/tardix.ini when that exists and is no folder, else
// <config>/tardix/tardix.ini, created with its folder at the first save.
// With no configuration folder at all, the current folder's file as
// without the option.
LaunchListPlace ConfigLaunchListPlace(const platform::UserFolderEnvironment& environment, platform::FileOps& ops);

// The current folder's "tardix.ini", as without the option.
LaunchListPlace CurrentFolderLaunchListPlace();

// The place for a start with these command-line arguments (the program's
// name first): the configuration folder's with kConfigFolderOption among
// them, else the current folder's. Other arguments are left alone, as
// they always were.
LaunchListPlace ChooseLaunchListPlace(const std::vector<std::string>& arguments,
                                      const platform::UserFolderEnvironment& environment,
                                      platform::FileOps& ops);

}  // namespace tardix
