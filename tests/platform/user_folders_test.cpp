// The configuration and cache folders by the XDG Base Directory rules, and
// the places of Tardix's files in them.
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tardix::platform {
namespace {

// An absolute variable wins; otherwise the folder is ".config" or ".cache" below an absolute home,
// and without such a home there is no answer. The two folders are decided separately: with
// "/x/config", no home and a relative cache variable, the first is found and the second is not.
TEST(UserFolders, AbsoluteVariablesAreTakenRelativeOnesIgnored) {
  const struct {
    const char* what;
    // Filled in the order configuration variable, home, cache variable.
    UserFolderEnvironment environment;
    std::optional<std::string> config_home;
    std::optional<std::string> cache_home;
  } rows[] = {
      {"both variables absolute", {"/x/config", "/home/u", "/x/cache"}, "/x/config", "/x/cache"},
      {"both unset: below the home folder", {std::nullopt, "/home/u", std::nullopt}, "/home/u/.config",
       "/home/u/.cache"},
      {"empty counts as unset", {"", "/home/u", ""}, "/home/u/.config", "/home/u/.cache"},
      {"relative ones are invalid and ignored", {"relative/cfg", "/home/u", "relative/cache"}, "/home/u/.config",
       "/home/u/.cache"},
      {"a dot is relative too", {".", "/home/u", "./cache"}, "/home/u/.config", "/home/u/.cache"},
      {"a home folder ending in a slash", {std::nullopt, "/home/u/", std::nullopt}, "/home/u/.config",
       "/home/u/.cache"},
      {"no home: only absolute variables", {"/x/config", std::nullopt, "relative"}, "/x/config", std::nullopt},
      {"a relative home is no home", {std::nullopt, "home/u", std::nullopt}, std::nullopt, std::nullopt},
      {"nothing at all", {}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ConfigHome(row.environment), row.config_home) << row.what;
    EXPECT_EQ(CacheHome(row.environment), row.cache_home) << row.what;
  }
}

// The configuration folder comes from its variable, whose trailing slash must not be doubled, and
// the cache folder from the home fallback. In both, folder is path without the file name.
TEST(UserFolders, ProgramFilesLiveInATardixFolderOfTheirOwn) {
  const UserFolderEnvironment environment{"/x/config/", "/home/u", std::nullopt};
  const std::optional<ProgramFilePlace> config = ConfigFilePlace(environment, "a.ini");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->path, "/x/config/tardix/a.ini");
  EXPECT_EQ(config->folder, "/x/config/tardix");
  const std::optional<ProgramFilePlace> cache = CacheFilePlace(environment, "b.txt");
  ASSERT_TRUE(cache.has_value());
  EXPECT_EQ(cache->path, "/home/u/.cache/tardix/b.txt");
  EXPECT_EQ(cache->folder, "/home/u/.cache/tardix");
  // With no base folder there is no place at all, rather than a path relative to the working
  // directory.
  EXPECT_FALSE(ConfigFilePlace(UserFolderEnvironment{}, "a.ini").has_value());
  EXPECT_FALSE(CacheFilePlace(UserFolderEnvironment{}, "b.txt").has_value());
}

TEST(UserFolders, ProcessEnvironmentReadsTheThreeVariables) {
  // An empty value records that the variable was not set, which differs from being set to an empty
  // string.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_CONFIG_HOME", {}}, {"XDG_CACHE_HOME", {}}, {"HOME", {}}};
  // Copies each value into a string, since the pointer from getenv may not survive the setenv
  // calls below.
  for (Saved& variable : saved) {
    if (const char* value = std::getenv(variable.name)) variable.value = value;
  }
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  ::setenv("XDG_CACHE_HOME", "", 1);
  ::setenv("HOME", "/from/the/environment", 1);
  // Takes its reading while the test's values are in place. The old ones go back before the first
  // check, so a failed check cannot leave the process with a changed HOME.
  const UserFolderEnvironment environment = ProcessUserFolderEnvironment();
  for (const Saved& variable : saved) {
    // A variable that was absent is removed again instead of being left behind as empty.
    if (variable.value) {
      ::setenv(variable.name, variable.value->c_str(), 1);
    } else {
      ::unsetenv(variable.name);
    }
  }
  EXPECT_EQ(environment.xdg_config_home, "relative/cfg");  // kept as it is; ConfigHome ignores it
  EXPECT_EQ(environment.xdg_cache_home, std::nullopt);     // empty: unset
  EXPECT_EQ(environment.home, "/from/the/environment");
  EXPECT_EQ(ConfigHome(environment), "/from/the/environment/.config");
}

}  // namespace
}  // namespace tardix::platform
