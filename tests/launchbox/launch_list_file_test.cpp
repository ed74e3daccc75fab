// Loading and saving "tardix.ini" in a scratch folder: real files for what a
// test can set up, a scripted FileOps for failures (full disk, denied open).
#include "launchbox/launch_list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/launchbox/file_test_support.h"

namespace tardix {
namespace {

using file_test::CreatesNewFile;
using file_test::OpensForWriting;
using file_test::ReadBytes;
using file_test::ScriptedOps;
using file_test::WriteBytes;
namespace fs = std::filesystem;

// Checks what a load returns and what a save leaves on disk, comparing whole files byte for byte.
// A load hands back a list with an optional error beside it; a save returns an optional message,
// which is nullopt on success. The tests share a two-entry list and its exact file text, and put
// old bytes in place first where a save must replace or preserve something. Some work on real
// files alone, while others pass a ScriptedOps as the last argument so that a chosen file call
// fails with a chosen errno.
LaunchList TwoEntries() {
  LaunchList list;
  list.Append("Editor", "/tools/edit", "30");
  // Neither \xff nor a lone \xe9 is valid UTF-8, so a text conversion on the way to or from the
  // disk would change these bytes and fail the comparisons.
  list.Append("\xff Game", "/games/g\xe9", "75");
  return list;
}
// Must stay in step with TwoEntries(): both names, then both paths, then both factors, 48 bytes in
// all. The scripted disk_room values below are chosen against that length.
constexpr char kTwoEntriesBytes[] =
    "Editor\r\n\xff Game\r\n/tools/edit\r\n/games/g\xe9\r\n30\r\n75\r\n";
constexpr char kOldBytes[] = "Old\r\n/old/path\r\n12\r\n";

class LaunchListFileTest : public file_test::ScratchFolderTest {};

TEST_F(LaunchListFileTest, NoFileGivesEmptyListWithoutError) {
  const LoadedLaunchList loaded = LoadLaunchList(file_.string());
  EXPECT_EQ(loaded.list.Count(), 0u);
  EXPECT_FALSE(loaded.error.has_value());
}

TEST_F(LaunchListFileTest, FolderOfThatNameIsNoFile) {
  fs::create_directory(file_);
  const LoadedLaunchList loaded = LoadLaunchList(file_.string());
  EXPECT_EQ(loaded.list.Count(), 0u);
  EXPECT_FALSE(loaded.error.has_value());
  // A folder under the file's name reads as an absent file, but a save cannot put a file there and
  // must say so without removing the folder.
  EXPECT_EQ(SaveLaunchList(TwoEntries(), file_.string()), "Cannot create file " + file_.string());
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(LaunchListFileTest, LoadsTheFilesBytes) {
  WriteBytes(file_, kTwoEntriesBytes);
  const LoadedLaunchList loaded = LoadLaunchList(file_.string());
  ASSERT_FALSE(loaded.error.has_value());
  EXPECT_EQ(loaded.list.NameList(), TwoEntries().NameList());
  EXPECT_EQ(loaded.list.PathList(), TwoEntries().PathList());
  EXPECT_EQ(loaded.list.FactorList(), TwoEntries().FactorList());
}

TEST_F(LaunchListFileTest, SaveThenLoadGivesTheSameBytes) {
  ASSERT_EQ(SaveLaunchList(TwoEntries(), file_.string()), std::nullopt);
  EXPECT_EQ(ReadBytes(file_), kTwoEntriesBytes);
  // The first save creates the file and this one goes over an existing file, so both ways must end
  // in the same bytes.
  ASSERT_EQ(SaveLaunchList(LoadLaunchList(file_.string()).list, file_.string()), std::nullopt);
  EXPECT_EQ(ReadBytes(file_), kTwoEntriesBytes);
  EXPECT_TRUE(Strays().empty());
}

TEST_F(LaunchListFileTest, EmptyListWritesZeroBytes) {
  WriteBytes(file_, kOldBytes);
  ASSERT_EQ(SaveLaunchList(LaunchList(), file_.string()), std::nullopt);
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_EQ(fs::file_size(file_), 0u);
}

TEST_F(LaunchListFileTest, DefaultNameIsInTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  // The current directory belongs to the whole process, so it is put back before the results are
  // checked.
  fs::current_path(folder_);
  const auto saved = SaveLaunchList(TwoEntries());
  const LoadedLaunchList loaded = LoadLaunchList();
  fs::current_path(before);
  EXPECT_EQ(saved, std::nullopt);
  EXPECT_EQ(ReadBytes(file_), kTwoEntriesBytes);
  EXPECT_EQ(loaded.list.NameList(), TwoEntries().NameList());
}

TEST_F(LaunchListFileTest, NewFileTakesTheUmasksPermissions) {
  // The umask is process-wide too. With 022 set, a file created with 0666 ends up as 0644.
  const mode_t mask = ::umask(022);
  const auto saved = SaveLaunchList(TwoEntries(), file_.string());
  ::umask(mask);
  ASSERT_EQ(saved, std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(LaunchListFileTest, ReplacedFileKeepsItsPermissions) {
  WriteBytes(file_, kOldBytes);
  // A new file made under the common umask 022 would get 0644, so 0640 shows that the old mode was
  // carried over.
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  ASSERT_EQ(SaveLaunchList(TwoEntries(), file_.string()), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(file_), kTwoEntriesBytes);
}

// Symbolic links: Links/SymbolicLinkTest in launch_list_saving_test.cpp.

TEST_F(LaunchListFileTest, HardLinkedFileIsWrittenInPlace) {
  const fs::path other = folder_ / "other.ini";
  WriteBytes(file_, kOldBytes);
  // Renaming a new file over one name would leave the other name on the old bytes. Reading through
  // the second name and comparing identities shows that the shared file itself was rewritten.
  fs::create_hard_link(file_, other);
  ASSERT_EQ(SaveLaunchList(TwoEntries(), file_.string()), std::nullopt);
  EXPECT_EQ(ReadBytes(other), kTwoEntriesBytes);
  EXPECT_TRUE(fs::equivalent(file_, other));
}

// Files without a write bit: NoWriteBit/ReadOnlyFileTest in
// launch_list_saving_test.cpp, run again as an unprivileged user as well.

TEST_F(LaunchListFileTest, RealUnreadableFileCannotBeOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
  WriteBytes(file_, kOldBytes);
  // Mode 0 does not hinder the later clean-up: deleting a file takes rights on its folder, not on
  // the file.
  ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
  const LoadedLaunchList loaded = LoadLaunchList(file_.string());
  EXPECT_EQ(loaded.error, "Cannot open file " + file_.string());
  EXPECT_EQ(loaded.list.Count(), 0u);
}

// Failures made by the scripted calls. Each row names the failure, what the
// save reports, and whether the old file must survive unchanged.
struct FailedSave {
  const char* what;
  // Receives the list file's path so that a row can fail calls on that one path and let others
  // through.
  std::function<void(ScriptedOps&, const std::string& file)> arrange;
  const char* message;  // "create" or "write"
};
void PrintTo(const FailedSave& row, std::ostream* out) { *out << row.what; }

class FailedSaveTest : public LaunchListFileTest,
                       public testing::WithParamInterface<FailedSave> {};

TEST_P(FailedSaveTest, ReportsAndKeepsTheOldFile) {
  WriteBytes(file_, kOldBytes);
  ScriptedOps ops;
  GetParam().arrange(ops, file_.string());
  const std::string expected = std::string(GetParam().message) == "create"
                                   ? "Cannot create file " + file_.string()
                                   : std::string("Stream write error");
  EXPECT_EQ(SaveLaunchList(TwoEntries(), file_.string(), ops), expected);
  EXPECT_EQ(ReadBytes(file_), kOldBytes);
  EXPECT_TRUE(Strays().empty()) << Strays().front();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedSaveTest,
    testing::Values(
        FailedSave{"ReadOnlyFile",
                   [](ScriptedOps& ops, const std::string& file) {
                     // Refuses writing to the list file alone; a new file beside it could still be
                     // made. The save must fail all the same and not replace a file it may not
                     // write. The path is captured by value because the lambda is called after
                     // arrange has returned.
                     ops.open_error = [file](const std::string& path, int flags) {
                       return path == file && OpensForWriting(flags) ? EACCES : 0;
                     };
                   },
                   "create"},
        FailedSave{"DiskFullAtFirstByte", [](ScriptedOps& ops, auto&) { ops.disk_room = 0; },
                   "write"},
        FailedSave{"DiskFullPartway", [](ScriptedOps& ops, auto&) { ops.disk_room = 10; },
                   "write"},
        FailedSave{"FlushFails", [](ScriptedOps& ops, auto&) { ops.fsync_error = EIO; }, "write"},
        FailedSave{"NoRoomForNewFile",
                   [](ScriptedOps& ops, auto&) {
                     // ENOSPC on the new file ends the save with a write error, unlike EACCES,
                     // which makes it fall back to rewriting in place.
                     ops.open_error = [](auto&, int flags) { return CreatesNewFile(flags) ? ENOSPC : 0; };
                   },
                   "write"},
        FailedSave{"RenameFails", [](ScriptedOps& ops, auto&) { ops.rename_error = EIO; },
                   "create"}),
    [](const testing::TestParamInfo<FailedSave>& info) { return info.param.what; });

TEST_F(LaunchListFileTest, FolderThatTakesNoNewFileIsWrittenInPlace) {
  WriteBytes(file_, kOldBytes);
  ScriptedOps ops;
  ops.open_error = [](auto&, int flags) { return CreatesNewFile(flags) ? EACCES : 0; };
  EXPECT_EQ(SaveLaunchList(TwoEntries(), file_.string(), ops), std::nullopt);
  EXPECT_EQ(ReadBytes(file_), kTwoEntriesBytes);
}

TEST_F(LaunchListFileTest, NoFileAndNoRoomForOneCannotCreate) {
  ScriptedOps ops;
  // Refuses each open that carries O_CREAT, so neither a temporary file nor the list file itself
  // can come into being.
  ops.open_error = [](auto&, int flags) { return flags & O_CREAT ? EACCES : 0; };
  EXPECT_EQ(SaveLaunchList(TwoEntries(), file_.string(), ops), "Cannot create file " + file_.string());
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(LaunchListFileTest, FailedFirstSaveLeavesNoFile) {
  ScriptedOps ops;
  // Room for 4 of the 48 bytes: the file is begun but cannot be finished, and with no old file to
  // keep, nothing may remain.
  ops.disk_room = 4;
  EXPECT_EQ(SaveLaunchList(TwoEntries(), file_.string(), ops), "Stream write error");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(Strays({}).empty());
}

TEST_F(LaunchListFileTest, UnopenableOrUnreadableFileGivesCannotOpen) {
  WriteBytes(file_, kOldBytes);
  ScriptedOps denied;
  denied.open_error = [](auto&, int) { return EACCES; };
  ScriptedOps broken;
  // Here the open succeeds and the read fails. The caller gets the same message as for a refused
  // open, and an empty list, not a partial one.
  broken.read_error = EIO;
  for (ScriptedOps* ops : {&denied, &broken}) {
    const LoadedLaunchList loaded = LoadLaunchList(file_.string(), *ops);
    EXPECT_EQ(loaded.error, "Cannot open file " + file_.string());
    EXPECT_EQ(loaded.list.Count(), 0u);
  }
}

}  // namespace
}  // namespace tardix
