// The "Calibrated Speed" option in settings.ini: what text means on, how
// setting it keeps the file's other lines, and hostile files on a real
// file system (a FIFO, a huge file, a folder), none of which may hang.
#include "speed_calibration/calibrated_speed_setting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scratch_folder.h"

namespace tardix {
namespace {

struct ParseRow {
  const char* name;
  // The view carries its own length, so a row can hold a zero byte: the binary row passes an
  // explicit 13, where a plain literal would end at its first byte.
  std::string_view text;
  bool on;
};

// Spaces around the section name, the key and the value are dropped and the value's case is
// ignored, but the key must match exactly. A later key in the section overrides an earlier one, so
// true followed by no reads as off.
TEST(CalibratedSpeedSetting, ParsesOnlyAClearYesInTheOptionsSection) {
  const ParseRow rows[] = {
      {"Empty", "", false},
      {"On", "[Options]\nCalibratedSpeed=true\n", true},
      {"Off", "[Options]\nCalibratedSpeed=false\n", false},
      {"OneMeansOn", "[Options]\nCalibratedSpeed=1\n", true},
      {"AnyCaseAndSpaces", "  [ Options ]  \r\n  CalibratedSpeed =  TRUE \r\n", true},
      {"NoFinalLineBreak", "[Options]\nCalibratedSpeed=true", true},
      {"OtherSection", "[Shortcuts]\nCalibratedSpeed=true\n", false},
      {"BeforeAnySection", "CalibratedSpeed=true\n", false},
      {"LeftTheSection", "[Options]\n[Other]\nCalibratedSpeed=true\n", false},
      {"LastKeyCounts", "[Options]\nCalibratedSpeed=true\nCalibratedSpeed=no\n", false},
      {"YesIsNotTrue", "[Options]\nCalibratedSpeed=yes\n", false},
      {"TrueWithMore", "[Options]\nCalibratedSpeed=truest\n", false},
      {"KeyCaseMatters", "[Options]\ncalibratedspeed=true\n", false},
      {"NoEqualsSign", "[Options]\nCalibratedSpeed true\n", false},
      {"BinaryJunk", std::string_view("\0\xff[Options\n=\n\n", 13), false},
  };
  for (const ParseRow& row : rows) EXPECT_EQ(ParseCalibratedSpeed(row.text), row.on) << row.name;
}

struct WriteRow {
  const char* name;
  const char* before;
  bool on;
  const char* after;
};

// Each expected text is the whole file. The first occurrence of the key is rewritten where it
// stands and later ones go. A missing key is added after the section's last line that is not
// blank, and a missing section goes at the end, behind a blank line if the file held anything.
TEST(CalibratedSpeedSetting, SettingItKeepsEveryOtherLine) {
  const WriteRow rows[] = {
      {"NoFile", "", true, "[Options]\nCalibratedSpeed=true\n"},
      {"Replaced", "[Options]\nCalibratedSpeed=true\n", false, "[Options]\nCalibratedSpeed=false\n"},
      {"OtherSectionKept", "[Shortcuts]\nStartStop=Ctrl+Alt+S\n", true,
       "[Shortcuts]\nStartStop=Ctrl+Alt+S\n\n[Options]\nCalibratedSpeed=true\n"},
      {"AddedToTheSection", "[Options]\nOther=3\n\n[Later]\nX=1\n", true,
       "[Options]\nOther=3\nCalibratedSpeed=true\n\n[Later]\nX=1\n"},
      {"DuplicatesBecomeOne", "[Options]\nCalibratedSpeed=1\nA=2\nCalibratedSpeed=0\n", false,
       "[Options]\nCalibratedSpeed=false\nA=2\n"},
      {"SameKeyElsewhereKept", "[Other]\nCalibratedSpeed=true\n", false,
       "[Other]\nCalibratedSpeed=true\n\n[Options]\nCalibratedSpeed=false\n"},
      {"NoFinalLineBreak", "[Options]\nA=1", true, "[Options]\nA=1\nCalibratedSpeed=true\n"},
  };
  for (const WriteRow& row : rows) {
    const std::string written = WithCalibratedSpeed(row.before, row.on);
    EXPECT_EQ(written, row.after) << row.name;
    // Reading the result back ties the writer to the parser: if both the writer and a row's
    // expected text drifted to a form the parser does not accept as on, this would show it.
    EXPECT_EQ(ParseCalibratedSpeed(written), row.on) << row.name;
  }
}

class SettingFile : public testing::Test {
 protected:
  // The fixture does not make the tardix folder inside the scratch folder, so a test starts
  // without a settings file and a first save has to create both.
  std::string Path() const { return (folder_.path() / "tardix" / kSettingsFileName).string(); }
  std::string Folder() const { return (folder_.path() / "tardix").string(); }
  std::string Contents() const {
    std::ifstream in(Path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  testing_support::ScratchFolder folder_{"tardix-settings"};
  platform::FileOps& ops_ = platform::SystemFileOps();
};

TEST_F(SettingFile, ASaveMakesAPrivateFolderAndALoadReadsItBack) {
  EXPECT_EQ(LoadCalibratedSpeed(Path(), ops_).on, false);
  EXPECT_FALSE(LoadCalibratedSpeed(Path(), ops_).error);
  // The first save creates the file and the next two each replace one that holds the opposite
  // value. The last is true, which the exact text at the end expects.
  for (const bool on : {true, false, true}) {
    EXPECT_EQ(SaveCalibratedSpeed(Path(), Folder(), on, ops_), std::nullopt);
    const LoadedCalibratedSpeed loaded = LoadCalibratedSpeed(Path(), ops_);
    EXPECT_EQ(loaded.on, on);
    EXPECT_FALSE(loaded.error);
  }
  struct stat info {};
  ASSERT_EQ(stat(Folder().c_str(), &info), 0);
  // The mask keeps the permission bits, since st_mode holds the file type as well.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Contents(), "[Options]\nCalibratedSpeed=true\n");
}

enum class Hostile { kFifo, kHuge, kFolder };
struct HostileRow {
  const char* name;
  Hostile kind;
};

TEST_F(SettingFile, AHostileFileLeavesTheOptionOffWithAMessageAndIsNotOverwritten) {
  const HostileRow rows[] = {{"Fifo", Hostile::kFifo}, {"Huge", Hostile::kHuge}, {"Folder", Hostile::kFolder}};
  for (const HostileRow& row : rows) {
    // The rows share one path, so whatever the row before left there has to go first; mkfifo, for
    // one, fails on a name that exists.
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    switch (row.kind) {
      case Hostile::kFifo:
        // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so
        // the load below runs under a time guard.
        ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0) << row.name;
        break;
      case Hostile::kHuge: {
        // An option that says on, past the bound: still off.
        std::ofstream out(Path());
        // The valid option takes 31 bytes and the last line break one, so the file is 32 bytes
        // past the bound. The stream closes at the end of this block, which puts the whole text on
        // disk before the load.
        out << "[Options]\nCalibratedSpeed=true\n" << std::string(kLargestSettingsFile, '#') << "\n";
        break;
      }
      case Hostile::kFolder:
        // A folder named settings.ini is no settings file to read or write.
        std::filesystem::create_directories(std::filesystem::path(Path()) / "inside");
        break;
    }
    LoadedCalibratedSpeed loaded;
    testing_support::ReturnsWithin(row.name, [&] { loaded = LoadCalibratedSpeed(Path(), ops_); });
    EXPECT_FALSE(loaded.on) << row.name;
    if (row.kind == Hostile::kFolder) {
      EXPECT_FALSE(loaded.error) << row.name << ": a folder counts as no file, as for tardix.ini";
    } else {
      // This must end the test on failure, because the next two lines dereference the error.
      ASSERT_TRUE(loaded.error) << row.name;
      EXPECT_NE(loaded.error->find(Path()), std::string::npos) << *loaded.error;
      EXPECT_EQ(loaded.error->find('\n'), std::string::npos) << "one line: " << *loaded.error;
    }
    // The size is asked for a regular file alone, as file_size reports an error for a FIFO. The 0
    // for the other kinds is not compared later.
    const auto size_before = std::filesystem::symlink_status(Path()).type() == std::filesystem::file_type::regular
                                 ? std::filesystem::file_size(Path())
                                 : 0;
    std::optional<std::string> saved;
    testing_support::ReturnsWithin(row.name, [&] { saved = SaveCalibratedSpeed(Path(), Folder(), true, ops_); });
    EXPECT_TRUE(saved) << row.name << ": saving over it must fail";
    const auto type = std::filesystem::symlink_status(Path()).type();
    // A save that renamed a new file over this path would leave a regular file here, so the type
    // alone shows whether the FIFO survived.
    if (row.kind == Hostile::kFifo) {
      EXPECT_EQ(type, std::filesystem::file_type::fifo) << row.name;
    } else if (row.kind == Hostile::kFolder) {
      EXPECT_EQ(type, std::filesystem::file_type::directory) << row.name;
    } else {
      EXPECT_EQ(std::filesystem::file_size(Path()), size_before) << row.name;
    }
  }
}

}  // namespace
}  // namespace tardix
