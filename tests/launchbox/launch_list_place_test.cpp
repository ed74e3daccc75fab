// Choosing the launch list file's place (current folder, configuration
// folder, an earlier list in the home folder) on real scratch folders.
#include "launchbox/launch_list_place.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launchbox/launch_list_file.h"
#include "tests/launchbox/file_test_support.h"

namespace tardix {
namespace {

using file_test::WriteBytes;
namespace fs = std::filesystem;

class LaunchListPlaceTest : public file_test::ScratchFolderTest {
 protected:
  fs::path home() const { return folder_ / "home"; }
  fs::path config() const { return folder_ / "config"; }
  platform::UserFolderEnvironment Both() const { return {config().string(), home().string()}; }
  void SetUp() override {
    file_test::ScratchFolderTest::SetUp();
    fs::create_directory(home());
  }
};

struct PlaceRow {
  const char* what;
  // Sets up the scratch folder; gives the environment and the expected place
  // (path, folder a save makes), both relative to the scratch folder.
  std::function<void(const fs::path& root)> prepare;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  std::string expected_path;
  std::string expected_folder_to_create;
};

// "@" at the start of a value stands for the scratch folder.
std::optional<std::string> Rooted(const std::optional<std::string>& value, const fs::path& root) {
  if (!value || value->empty() || value->front() != '@') return value;
  return root.string() + value->substr(1);
}

TEST_F(LaunchListPlaceTest, ConfigPlaceForEachStartingState) {
  const PlaceRow rows[] = {
      {"a fresh user: the config folder's file, its folder made at the first save",
       [](const fs::path&) {}, "@/config", "@/home", "@/config/tardix/tardix.ini", "@/config/tardix"},
      {"a list in the config folder is used",
       [](const fs::path& root) {
         fs::create_directories(root / "config/tardix");
         WriteBytes(root / "config/tardix/tardix.ini", "A\r\n/a\r\n1\r\n");
         WriteBytes(root / "home/tardix.ini", "B\r\n/b\r\n2\r\n");
       },
       "@/config", "@/home", "@/config/tardix/tardix.ini", ""},
      {"an earlier version's list in the home folder is used where it is",
       [](const fs::path& root) { WriteBytes(root / "home/tardix.ini", "B\r\n/b\r\n2\r\n"); },
       "@/config", "@/home", "@/home/tardix.ini", ""},
      {"a folder named tardix.ini in the home folder is no list",
       [](const fs::path& root) { fs::create_directory(root / "home/tardix.ini"); },
       "@/config", "@/home", "@/config/tardix/tardix.ini", "@/config/tardix"},
      {"a link in the config folder counts, even a dangling one (its save follows it)",
       [](const fs::path& root) {
         fs::create_directories(root / "config/tardix");
         fs::create_symlink(root / "nowhere.ini", root / "config/tardix/tardix.ini");
         WriteBytes(root / "home/tardix.ini", "B\r\n/b\r\n2\r\n");
       },
       "@/config", "@/home", "@/config/tardix/tardix.ini", ""},
      {"XDG_CONFIG_HOME unset: HOME/.config", [](const fs::path&) {}, std::nullopt, "@/home",
       "@/home/.config/tardix/tardix.ini", "@/home/.config/tardix"},
      {"XDG_CONFIG_HOME empty counts as unset", [](const fs::path&) {}, "", "@/home",
       "@/home/.config/tardix/tardix.ini", "@/home/.config/tardix"},
      {"a relative XDG_CONFIG_HOME is ignored", [](const fs::path&) {}, "relative/config", "@/home",
       "@/home/.config/tardix/tardix.ini", "@/home/.config/tardix"},
      {"a trailing slash makes no double slash", [](const fs::path&) {}, "@/config/", "@/home",
       "@/config/tardix/tardix.ini", "@/config/tardix"},
      {"no config folder and no home: the current folder, as without the option",
       [](const fs::path&) {}, std::nullopt, std::nullopt, "tardix.ini", ""},
      {"XDG_CONFIG_HOME without a home: the config folder's file", [](const fs::path&) {}, "@/config",
       std::nullopt, "@/config/tardix/tardix.ini", "@/config/tardix"},
  };
  for (const PlaceRow& row : rows) {
    const fs::path root = folder_ / "case";
    fs::remove_all(root);
    fs::create_directories(root / "home");
    row.prepare(root);
    const LaunchListPlace place =
        ConfigLaunchListPlace({Rooted(row.xdg_config_home, root), Rooted(row.home, root)}, platform::SystemFileOps());
    EXPECT_EQ(place.path, *Rooted(row.expected_path, root)) << row.what;
    EXPECT_EQ(place.folder_to_create, *Rooted(row.expected_folder_to_create, root)) << row.what;
  }
}

TEST_F(LaunchListPlaceTest, OnlyTheOptionChoosesTheConfigFolder) {
  WriteBytes(home() / "tardix.ini", "B\r\n/b\r\n2\r\n");
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    bool config;
  } rows[] = {
      {"no arguments: the current folder", {"tardix"}, false},
      {"the option", {"tardix", kConfigFolderOption}, true},
      {"the option among others", {"tardix", "--other", kConfigFolderOption}, true},
      {"another option only", {"tardix", "--other"}, false},
      {"the program's own name is no option", {kConfigFolderOption}, false},
      {"a longer word is not the option", {"tardix", std::string(kConfigFolderOption) + "s"}, false},
  };
  for (const auto& row : rows) {
    const LaunchListPlace place = ChooseLaunchListPlace(row.arguments, Both(), platform::SystemFileOps());
    EXPECT_EQ(place.path, row.config ? (home() / "tardix.ini").string() : std::string("tardix.ini")) << row.what;
  }
}

TEST_F(LaunchListPlaceTest, MessagesNameTheShownFileWhereverItIs) {
  // A FIFO is no list (for root too); a folder in the file's place cannot
  // be written.
  const fs::path fifo = config() / "tardix.ini";
  fs::create_directory(config());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(LoadLaunchListFrom(fifo.string(), kLaunchListFileName).error, "Cannot open file tardix.ini");
  const fs::path folder = home() / "tardix.ini";
  fs::create_directory(folder);
  LaunchList list;
  list.Append("A", "/a", "1");
  EXPECT_EQ(SaveLaunchListTo(list, folder.string(), kLaunchListFileName), "Cannot create file tardix.ini");
  list.Append("B\nC", "/b", "2");
  EXPECT_EQ(SaveLaunchListTo(list, folder.string(), kLaunchListFileName),
            "Cannot store a name or path holding a line break in file tardix.ini");
}

TEST_F(LaunchListPlaceTest, ProcessEnvironmentFallsBackToThePasswordHome) {
  const char* old_home = ::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  ::setenv("HOME", "/from/the/environment", 1);
  EXPECT_EQ(platform::ProcessUserFolderEnvironment().home, "/from/the/environment");
  ::unsetenv("HOME");
  const std::optional<std::string> from_database = platform::ProcessUserFolderEnvironment().home;
  if (old_home != nullptr) ::setenv("HOME", saved.c_str(), 1);
  ASSERT_TRUE(from_database.has_value());
  EXPECT_EQ(from_database->front(), '/');
}

}  // namespace
}  // namespace tardix
