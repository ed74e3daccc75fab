// Every file Tardix reads from the user's folders, on what is not such a
// file: the shortcuts' settings file and the launch list file each as a
// FIFO, a link to a FIFO, a link to /dev/zero, a huge file, binary bytes, a
// folder, an unreadable file and a link into a closed folder. Each read
// must return (a hang fails the test), say what went wrong in its one line,
// and give the defaults (the default keys; an empty list). Then the
// settings file's own reading: the value a problem line shows, and a file
// at the size bound.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "desktop_control/shortcut_state_lines.h"
#include "desktop_control/shortcuts_file.h"
#include "launchbox/launch_list_file.h"
#include "platform/ini_text.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scratch_folder.h"

namespace tardix {
namespace {

namespace fs = std::filesystem;
using testing_support::ReturnsWithin;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<ShortcutBinding> Defaults() {
  const auto defaults = DefaultShortcutBindings();
  return {defaults.begin(), defaults.end()};
}

// The bindings as the settings file would keep them: "StartStop=...|...".
std::string Text(const std::vector<ShortcutBinding>& bindings) {
  std::string text;
  for (const ShortcutBinding& binding : bindings) {
    text += std::string(SettingsKey(binding.action)) + "=" + SettingsValue(binding) + "|";
  }
  return text;
}

// What each row puts at `file`, with `folder` to hold anything beside it.
using Arrange = std::function<void(const fs::path& folder, const fs::path& file)>;

struct UserFileRow {
  const char* what;
  Arrange arrange;
  // The problem the settings file's line gives, after its path.
  const char* shortcuts_problem;
  // The launch list's message, or nothing where the list reads no error.
  bool list_error;
};
void PrintTo(const UserFileRow& row, std::ostream* out) { *out << row.what; }

constexpr char kCannotRead[] =
    " cannot be read (not a regular file of at most 64 KiB that Tardix may read), so the default keys are used";

const UserFileRow kRows[] = {
    {"Fifo", [](auto&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << std::strerror(errno); },
     kCannotRead, true},
    {"LinkToFifo",
     [](const fs::path& folder, const fs::path& file) {
       const fs::path pipe = folder / (file.filename().string() + ".pipe");
       ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << std::strerror(errno);
       fs::create_symlink(pipe, file);
     },
     kCannotRead, true},
    {"LinkToDevZero", [](auto&, const fs::path& file) { fs::create_symlink("/dev/zero", file); }, kCannotRead, true},
    {"Huge",
     [](auto&, const fs::path& file) {
       // Over either bound: 3 million keys of a settings file would fit,
       // and more than the launch list's 32 MiB.
       WriteBytes(file, "[Shortcuts]\nStartStop=Ctrl+Alt+Home\n");
       ASSERT_EQ(::truncate(file.c_str(), (off_t{33} << 20)), 0) << std::strerror(errno);
     },
     kCannotRead, true},
    // The launch list keeps the bytes of its lines, whatever they are.
    {"Binary",
     [](auto&, const fs::path& file) {
       std::string bytes;
       for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919) % 256));
       WriteBytes(file, bytes);
     },
     " is not a text file, so the default keys are used", false},
    // A folder in the launch list's place is no list: the first save says it
    // cannot create the file.
    {"Folder", [](auto&, const fs::path& file) { fs::create_directory(file); },
     " is a folder, so the default keys are used", false},
    {"Unreadable",
     [](auto&, const fs::path& file) {
       WriteBytes(file, "[Shortcuts]\nStartStop=Ctrl+Alt+Home\n");
       fs::permissions(file, fs::perms::owner_write);
     },
     kCannotRead, true},
    // A link into a folder that may not be entered. The launch list sees
    // no file there; its first save says it cannot create one.
    {"InAClosedFolder",
     [](const fs::path& folder, const fs::path& file) {
       const fs::path closed = folder / (file.filename().string() + ".closed");
       fs::create_directory(closed);
       WriteBytes(closed / "file", "[Shortcuts]\nStartStop=Ctrl+Alt+Home\n");
       fs::permissions(closed, fs::perms::none);
       fs::create_symlink(closed / "file", file);
     },
     kCannotRead, false},
};

class UserFileTest : public testing::TestWithParam<UserFileRow> {
 protected:
  void SetUp() override {
    const std::string what = GetParam().what;
    if ((what == "Unreadable" || what == "InAClosedFolder") && ::geteuid() == 0) {
      GTEST_SKIP() << "root may read any file";
    }
  }
  void TearDown() override {
    // Open again, so that the scratch folder can be removed.
    for (const char* name : {"shortcuts.ini.closed", "tardix.ini.closed"}) {
      std::error_code ignored;
      fs::permissions(folder_.path() / name, fs::perms::owner_all, ignored);
    }
  }
  testing_support::ScratchFolder folder_{"user-files"};
};

TEST_P(UserFileTest, ReturnsAtOnceWithTheLineAndTheDefaults) {
  const fs::path shortcuts = folder_.path() / "shortcuts.ini";
  const fs::path list = folder_.path() / "tardix.ini";
  GetParam().arrange(folder_.path(), shortcuts);
  GetParam().arrange(folder_.path(), list);
  if (HasFatalFailure()) return;

  ShortcutsFile keys;
  ReturnsWithin("reading the settings file",
                [&] { keys = ReadShortcutsFile(shortcuts.string(), platform::SystemFileOps()); });
  EXPECT_EQ(ShortcutProblemsLine(keys.problems),
            "tardix: some global shortcuts could not be had: " + shortcuts.string() + GetParam().shortcuts_problem);
  EXPECT_EQ(Text(keys.bindings), Text(Defaults()));

  LoadedLaunchList loaded;
  ReturnsWithin("reading the launch list", [&] { loaded = LoadLaunchListFrom(list.string(), "tardix.ini"); });
  if (GetParam().list_error) {
    EXPECT_EQ(loaded.error, "Cannot open file tardix.ini");
    EXPECT_EQ(loaded.list.Count(), 0u);
  } else {
    EXPECT_EQ(loaded.error, std::nullopt);
  }

  // Saving the keys leaves whatever is there alone.
  const auto before = fs::symlink_status(shortcuts);
  std::optional<std::string> failure;
  ReturnsWithin("saving the settings file",
                [&] { failure = SaveShortcutsFile(shortcuts.string(), Defaults(), platform::SystemFileOps()); });
  EXPECT_TRUE(failure.has_value());
  EXPECT_EQ(fs::symlink_status(shortcuts).type(), before.type());
}

INSTANTIATE_TEST_SUITE_P(NotAUserFile, UserFileTest, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ShortcutsFileTest, NoFileGivesTheDefaultsWithoutAProblem) {
  testing_support::ScratchFolder folder("user-files");
  const ShortcutsFile keys = ReadShortcutsFile((folder.path() / "shortcuts.ini").string(), platform::SystemFileOps());
  EXPECT_EQ(Text(keys.bindings), Text(Defaults()));
  EXPECT_TRUE(keys.problems.empty());
}

TEST(ShortcutsFileTest, AProblemLineShowsAValueCutAndEscaped) {
  struct Row {
    const char* what;
    std::string value;
    std::string shown;
  };
  const Row rows[] = {
      {"terminal escapes", "\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"a line break", "a\nb\tc\\", "a\\nb\\tc\\\\"},
      {"60,000 bytes", std::string(60000, 'x'), std::string(64, 'x') + "... (60000 bytes)"},
      {"cut before a UTF-8 character", std::string(63, 'x') + "\xc3\xa9" + std::string(100, 'y'),
       std::string(63, 'x') + "... (165 bytes)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string text = "[Shortcuts]\nFactorUp=" + platform::IniValueText(row.value) + "\n";
    const ShortcutsFile keys = ShortcutsFromText(text, "/f");
    ASSERT_EQ(keys.problems.size(), 1u);
    EXPECT_EQ(keys.problems[0],
              "FactorUp=" + row.shown + " is not a key combination with Ctrl, Alt or Super (e.g. Ctrl+Alt+Page_Up) in /f");
  }
}

TEST(ShortcutsFileTest, AFileAtTheBoundIsReadAndOneByteMoreIsNot) {
  testing_support::ScratchFolder folder("user-files");
  const fs::path file = folder.path() / "shortcuts.ini";
  std::string text = "[Shortcuts]\nStartStop=Ctrl+Alt+Home\n";
  text += std::string(kLargestShortcutsFile - static_cast<off_t>(text.size()) - 1, ';') + "\n";
  WriteBytes(file, text);
  ShortcutsFile keys = ReadShortcutsFile(file.string(), platform::SystemFileOps());
  EXPECT_TRUE(keys.problems.empty());
  EXPECT_EQ(KeyCombinationText(*keys.bindings[0].keys), "Ctrl+Alt+Home");
  WriteBytes(file, text + "\n");
  keys = ReadShortcutsFile(file.string(), platform::SystemFileOps());
  EXPECT_EQ(Text(keys.bindings), Text(Defaults()));
  EXPECT_EQ(keys.problems.size(), 1u);
}

TEST(ShortcutsFileTest, SavingWritesWhatQSettingsWouldAndKeepsTheRest) {
  testing_support::ScratchFolder folder("user-files");
  const fs::path file = folder.path() / "config" / "tardix" / "shortcuts.ini";
  std::vector<ShortcutBinding> bindings = Defaults();
  bindings[1].keys.reset();
  // The folders are made, private.
  ASSERT_EQ(SaveShortcutsFile(file.string(), bindings, platform::SystemFileOps()), std::nullopt);
  std::ifstream in(file, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, "[Shortcuts]\nStartStop=Ctrl+Alt+Insert\nFactorUp=\nFactorDown=Ctrl+Alt+Page_Down\n");
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  WriteBytes(file, "# mine\n[Shortcuts]\nStartStop=Ctrl+Alt+Pause\n[Other]\nkept=yes\n");
  ASSERT_EQ(SaveShortcutsFile(file.string(), Defaults(), platform::SystemFileOps()), std::nullopt);
  const ShortcutsFile keys = ReadShortcutsFile(file.string(), platform::SystemFileOps());
  EXPECT_EQ(Text(keys.bindings), Text(Defaults()));
  EXPECT_TRUE(keys.problems.empty());
  std::ifstream again(file, std::ios::binary);
  const std::string rewritten{std::istreambuf_iterator<char>(again), {}};
  EXPECT_NE(rewritten.find("# mine\n"), std::string::npos);
  EXPECT_NE(rewritten.find("[Other]\nkept=yes\n"), std::string::npos);
}

}  // namespace
}  // namespace tardix
