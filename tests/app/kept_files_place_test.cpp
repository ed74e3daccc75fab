// Where each file Tardix keeps in the user's folders is looked for, under
// the same environment: tardix.ini, settings.ini and shortcuts.ini in the
// configuration folder, the calibration cache in the cache folder. A
// relative XDG_CONFIG_HOME or XDG_CACHE_HOME is invalid by the XDG Base
// Directory rules and ignored by every one of them alike.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "desktop_control/shortcuts_file.h"
#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_place.h"
#include "platform/file_ops.h"
#include "platform/user_folders.h"
#include "speed_calibration/calibrated_speed_setting.h"
#include "speed_calibration/curve_cache_file.h"
#include "tests/support/scratch_folder.h"

namespace tardix {
namespace {

using platform::UserFolderEnvironment;
using testing_support::ScratchFolder;

// Each file's own place, as the program asks for it.
struct KeptFile {
  const char* name;
  const char* below_base;  // the file below the configuration or cache folder
  bool in_cache;
  std::function<std::optional<std::string>(const UserFolderEnvironment&)> place;
};

std::optional<std::string> PathOf(const std::optional<platform::ProgramFilePlace>& place) {
  if (!place) return std::nullopt;
  return place->path;
}

const KeptFile kKeptFiles[] = {
    {"tardix.ini", "tardix/tardix.ini", false,
     [](const UserFolderEnvironment& environment) -> std::optional<std::string> {
       const LaunchListPlace place = ConfigLaunchListPlace(environment, platform::SystemFileOps());
       if (place.path == kLaunchListFileName) return std::nullopt;  // the current folder's: no config folder
       return place.path;
     }},
    {"settings.ini", "tardix/settings.ini", false,
     [](const UserFolderEnvironment& environment) { return PathOf(SettingsFilePlace(environment)); }},
    {"shortcuts.ini", "tardix/shortcuts.ini", false,
     [](const UserFolderEnvironment& environment) { return PathOf(ShortcutsFilePlace(environment)); }},
    {"calibrated-speed.txt", "tardix/calibrated-speed.txt", true,
     [](const UserFolderEnvironment& environment) {
       return CurveCachePath(environment);
     }},
};

TEST(KeptFilesPlace, EveryFileFollowsTheSameFolderRules) {
  // The home folder is a scratch folder holding no list, so that an
  // earlier version's ~/tardix.ini plays no part.
  const ScratchFolder scratch("tardix-kept-files");
  const std::string home = scratch.path().string();
  const struct {
    const char* what;
    UserFolderEnvironment environment;
    std::optional<std::string> config;  // the configuration folder each file of it is in
    std::optional<std::string> cache;
  } rows[] = {
      {"absolute variables", {"/x/config", home, "/x/cache"}, "/x/config", "/x/cache"},
      {"unset variables", {std::nullopt, home, std::nullopt}, home + "/.config", home + "/.cache"},
      {"empty variables", {"", home, ""}, home + "/.config", home + "/.cache"},
      {"relative variables are ignored", {"relative/cfg", home, "relative/cache"}, home + "/.config",
       home + "/.cache"},
      {"trailing slashes", {"/x/config/", home + "/", "/x/cache/"}, "/x/config", "/x/cache"},
      {"no home: only absolute variables count", {"/x/config", std::nullopt, "relative/cache"}, "/x/config",
       std::nullopt},
      {"nothing at all", {}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    for (const KeptFile& file : kKeptFiles) {
      const std::optional<std::string>& base = file.in_cache ? row.cache : row.config;
      const std::optional<std::string> expected =
          base ? std::optional<std::string>(*base + "/" + file.below_base) : std::nullopt;
      EXPECT_EQ(file.place(row.environment), expected) << row.what << ": " << file.name;
    }
  }
}

}  // namespace
}  // namespace tardix
