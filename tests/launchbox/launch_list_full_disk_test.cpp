// SaveLaunchList and the room on the disk: a full small tmpfs under a plain
// file, a link into it, a hard-linked file and a file mounted over the name
// (the test skips where it may not mount one); the in-place rewrite where a
// file cannot be replaced, with its room reserved first.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_format.h"
#include "tests/launchbox/saving_test_fixture.h"

namespace tardix {
namespace {

using file_test::BoundFile;
using file_test::FillUp;
using file_test::InodeOf;
using file_test::kDiskBytes;
using file_test::kOldBytes;
using file_test::LargeList;
using file_test::LaunchListSavingTest;
using file_test::ModeOf;
using file_test::PrivateMountsUnavailable;
using file_test::ReadBytes;
using file_test::ScriptedOps;
using file_test::SmallList;
using file_test::WriteBytes;
namespace fs = std::filesystem;

// --- A full disk: whatever the file is, its old bytes stay. ---

struct FullDisk {
  const char* what;
  // Sets up the file on `disk` (and `outside`, on the ordinary disk, where
  // it may mount a file with `bound`); gives the name to save to and the
  // names that must keep the old bytes.
  std::function<std::pair<fs::path, std::vector<fs::path>>(
      std::optional<BoundFile>& bound, const fs::path& disk, const fs::path& outside)>
      arrange;
};
void PrintTo(const FullDisk& row, std::ostream* out) { *out << row.what; }

class FullDiskTest : public LaunchListSavingTest, public testing::WithParamInterface<FullDisk> {};

TEST_P(FullDiskTest, FailsWithTheOldBytesIntact) {
  if (auto why = MountSmallDisk()) GTEST_SKIP() << *why;
  const auto [name, keepers] = GetParam().arrange(bound_, disk_folder_, folder_);
  if (bound_ && bound_->Error()) GTEST_SKIP() << *bound_->Error();
  std::vector<ino_t> inodes;
  for (const fs::path& keeper : keepers) inodes.push_back(InodeOf(keeper));
  FillUp(disk_folder_ / "filler");

  EXPECT_EQ(SaveLaunchList(LargeList(), name.string()), "Stream write error");
  for (std::size_t i = 0; i < keepers.size(); ++i) {
    EXPECT_EQ(ReadBytes(keepers[i]), kOldBytes) << keepers[i];
    EXPECT_EQ(InodeOf(keepers[i]), inodes[i]) << keepers[i];
  }
  EXPECT_TRUE(StraysIn(disk_folder_, {"tardix.ini", "other.ini", "real.ini", "filler"}).empty())
      << StraysIn(disk_folder_, {"tardix.ini", "other.ini", "real.ini", "filler"}).front();

  // With room again the same save goes through.
  fs::remove(disk_folder_ / "filler");
  EXPECT_EQ(SaveLaunchList(LargeList(), name.string()), std::nullopt);
  for (const fs::path& keeper : keepers) EXPECT_EQ(ReadBytes(keeper), FormatLaunchList(LargeList()));
}

INSTANTIATE_TEST_SUITE_P(
    OnASmallTmpfs, FullDiskTest,
    testing::Values(
        FullDisk{"PlainFile",
                 [](auto&, const fs::path& disk, auto&) {
                   WriteBytes(disk / "tardix.ini", kOldBytes);
                   return std::pair{disk / "tardix.ini", std::vector{disk / "tardix.ini"}};
                 }},
        FullDisk{"SymbolicLinkIntoTheDisk",
                 [](auto&, const fs::path& disk, const fs::path& outside) {
                   WriteBytes(disk / "real.ini", kOldBytes);
                   fs::create_symlink(disk / "real.ini", outside / "tardix.ini");
                   return std::pair{outside / "tardix.ini", std::vector{disk / "real.ini"}};
                 }},
        FullDisk{"HardLinkedFile",
                 [](auto&, const fs::path& disk, auto&) {
                   WriteBytes(disk / "tardix.ini", kOldBytes);
                   fs::create_hard_link(disk / "tardix.ini", disk / "other.ini");
                   return std::pair{disk / "tardix.ini", std::vector{disk / "tardix.ini", disk / "other.ini"}};
                 }},
        FullDisk{"FileMountedOverTheName",
                 [](std::optional<BoundFile>& bound, const fs::path& disk, const fs::path& outside) {
                   WriteBytes(disk / "real.ini", kOldBytes);
                   WriteBytes(outside / "tardix.ini", "");
                   bound.emplace(disk / "real.ini", outside / "tardix.ini");
                   return std::pair{outside / "tardix.ini", std::vector{disk / "real.ini"}};
                 }}),
    [](const testing::TestParamInfo<FullDisk>& info) { return info.param.what; });

// A list that fits in the blocks the file holds already needs no new room.
TEST_F(LaunchListSavingTest, HardLinkedFileOnAFullDiskTakesAListThatFitsItsBlocks) {
  if (auto why = MountSmallDisk()) GTEST_SKIP() << *why;
  const fs::path file = disk_folder_ / "tardix.ini";
  WriteBytes(file, kOldBytes);
  fs::create_hard_link(file, disk_folder_ / "other.ini");
  FillUp(disk_folder_ / "filler");
  EXPECT_EQ(SaveLaunchList(SmallList(), file.string()), std::nullopt);
  EXPECT_EQ(ReadBytes(disk_folder_ / "other.ini"), FormatLaunchList(SmallList()));
}

// --- Where replacing is impossible: rewritten in place. ---

struct InPlace {
  const char* what;
  bool mounts;  // whether the row mounts a file
  // Sets up folder_/tardix.ini (old bytes) and the calls, and may mount a
  // file with `bound`; gives the other names that must show the new bytes.
  std::function<std::vector<fs::path>(std::optional<BoundFile>& bound, ScriptedOps&, const fs::path& file)>
      arrange;
};
void PrintTo(const InPlace& row, std::ostream* out) { *out << row.what; }

class InPlaceTest : public LaunchListSavingTest, public testing::WithParamInterface<InPlace> {};

TEST_P(InPlaceTest, RewritesTheFileWholeGrowingAndShrinking) {
  if (GetParam().mounts) {
    if (auto why = PrivateMountsUnavailable()) GTEST_SKIP() << *why;
  }
  WriteBytes(file_, kOldBytes);
  ScriptedOps ops;
  const std::vector<fs::path> others = GetParam().arrange(bound_, ops, file_);
  if (bound_ && bound_->Error()) GTEST_SKIP() << *bound_->Error();
  const ino_t inode = InodeOf(file_);
  for (const LaunchList& list : {LargeList(), SmallList()}) {
    EXPECT_EQ(SaveLaunchList(list, file_.string(), ops), std::nullopt);
    EXPECT_EQ(ReadBytes(file_), FormatLaunchList(list));
    for (const fs::path& other : others) EXPECT_EQ(ReadBytes(other), FormatLaunchList(list)) << other;
    EXPECT_EQ(InodeOf(file_), inode);
  }
  EXPECT_TRUE(Strays({"tardix.ini", "other.ini"}).empty()) << Strays({"tardix.ini", "other.ini"}).front();
}

INSTANTIATE_TEST_SUITE_P(
    CannotReplace, InPlaceTest,
    testing::Values(
        InPlace{"HardLinked", false,
                [](auto&, auto&, const fs::path& file) {
                  fs::create_hard_link(file, file.parent_path() / "other.ini");
                  return std::vector{file.parent_path() / "other.ini"};
                }},
        InPlace{"RenameBusy", false,
                [](auto&, ScriptedOps& ops, auto&) {
                  ops.rename_error = EBUSY;
                  return std::vector<fs::path>{};
                }},
        InPlace{"RenameAcrossFileSystems", false,
                [](auto&, ScriptedOps& ops, auto&) {
                  ops.rename_error = EXDEV;
                  return std::vector<fs::path>{};
                }},
        InPlace{"HardLinkedWithoutFallocate", false,
                [](auto&, ScriptedOps& ops, const fs::path& file) {
                  ops.fallocate_error = EOPNOTSUPP;
                  fs::create_hard_link(file, file.parent_path() / "other.ini");
                  return std::vector{file.parent_path() / "other.ini"};
                }},
        // A real mount point: rename(2) answers EBUSY.
        InPlace{"BindMountedFile", true,
                [](std::optional<BoundFile>& bound, auto&, const fs::path& file) {
                  const fs::path source = file.parent_path() / "other.ini";
                  WriteBytes(source, kOldBytes);
                  bound.emplace(source, file);
                  return std::vector{source};
                }}),
    [](const testing::TestParamInfo<InPlace>& info) { return info.param.what; });

// --- In place, the room is reserved before the first old byte changes. ---

struct NoRoom {
  const char* what;
  std::function<void(ScriptedOps&)> arrange;
};
void PrintTo(const NoRoom& row, std::ostream* out) { *out << row.what; }

class NoRoomInPlaceTest : public LaunchListSavingTest, public testing::WithParamInterface<NoRoom> {};

TEST_P(NoRoomInPlaceTest, FailsBeforeTouchingTheOldBytes) {
  WriteBytes(file_, kOldBytes);
  fs::create_hard_link(file_, folder_ / "other.ini");
  ScriptedOps ops;
  GetParam().arrange(ops);
  EXPECT_EQ(SaveLaunchList(LargeList(), file_.string(), ops), "Stream write error");
  EXPECT_EQ(ReadBytes(file_), kOldBytes);
  EXPECT_EQ(ReadBytes(folder_ / "other.ini"), kOldBytes);
}

INSTANTIATE_TEST_SUITE_P(
    HardLinked, NoRoomInPlaceTest,
    testing::Values(NoRoom{"DiskFull", [](ScriptedOps& ops) { ops.fallocate_error = ENOSPC; }},
                    NoRoom{"OverQuota", [](ScriptedOps& ops) { ops.fallocate_error = EDQUOT; }},
                    // Grown with NUL bytes instead, which run out partway.
                    NoRoom{"NoFallocateAndDiskFullWhileGrowing",
                           [](ScriptedOps& ops) {
                             ops.fallocate_error = EOPNOTSUPP;
                             ops.disk_room = 100;
                           }},
                    NoRoom{"NoFallocateAndDiskFull",
                           [](ScriptedOps& ops) {
                             ops.fallocate_error = ENOSYS;
                             ops.disk_room = 0;
                           }}),
    [](const testing::TestParamInfo<NoRoom>& info) { return info.param.what; });

}  // namespace
}  // namespace tardix
