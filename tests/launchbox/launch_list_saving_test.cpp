// SaveLaunchList where the file's name holds something hostile: links, hard
// links and mounted files on a full disk, FIFOs and devices, read-only
// files, leftovers of killed saves, fields with line breaks, long fields.
// Real files in a scratch folder; a small tmpfs for a full disk where the
// test may mount one (it skips otherwise); scripted calls for the rest.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_format.h"
#include "tests/launchbox/file_test_support.h"
#include "tests/launchbox/private_mounts.h"

namespace tardix {
namespace {

using file_test::BoundFile;
using file_test::EndedProcessId;
using file_test::PrivateMountsUnavailable;
using file_test::ReadBytes;
using file_test::ReturnsInChild;
using file_test::ScriptedOps;
using file_test::SmallTmpfs;
using file_test::WriteBytes;
namespace fs = std::filesystem;

constexpr char kOldBytes[] = "Old\r\n/old/path\r\n12\r\n";
constexpr std::size_t kDiskBytes = 64 * 1024;

LaunchList SmallList() {
  LaunchList list;
  list.Append("Editor", "/usr/bin/ed", "30");
  return list;
}

// Larger than the room of several pages: needs new blocks in any file.
LaunchList LargeList() {
  LaunchList list;
  for (int i = 0; i < 300; ++i) {
    list.Append("Application number " + std::to_string(i), "/opt/apps/application-" + std::to_string(i),
                std::to_string(i % 99));
  }
  return list;
}

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Writes to `path` until the file system is full.
void FillUp(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes fill the last partial page.
  while (::write(fd, "f", 1) > 0) {
  }
  ::close(fd);
}

class LaunchListSavingTest : public file_test::ScratchFolderTest {
 protected:
  // Mounts a small tmpfs on folder_/disk, or says why not.
  std::optional<std::string> MountSmallDisk() {
    if (auto why = PrivateMountsUnavailable()) return why;
    disk_folder_ = folder_ / "disk";
    fs::create_directory(disk_folder_);
    disk_.emplace(disk_folder_, kDiskBytes);
    if (disk_->Error()) return disk_->Error();
    return std::nullopt;
  }
  void TearDown() override {
    bound_.reset();
    disk_.reset();
    ScratchFolderTest::TearDown();
  }

  fs::path disk_folder_;
  std::optional<SmallTmpfs> disk_;
  std::optional<BoundFile> bound_;
};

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

// --- Through symbolic links: the file they lead to is replaced beside itself. ---

struct Linked {
  const char* what;
  // Sets up links from folder_/tardix.ini; gives the file they lead to.
  std::function<fs::path(const fs::path& folder)> arrange;
};
void PrintTo(const Linked& row, std::ostream* out) { *out << row.what; }

class SymbolicLinkTest : public LaunchListSavingTest, public testing::WithParamInterface<Linked> {};

TEST_P(SymbolicLinkTest, ReplacesTheTargetAndKeepsTheLinks) {
  fs::create_directory(folder_ / "sub");
  const fs::path target = GetParam().arrange(folder_);
  const bool existed = fs::exists(target);
  const ino_t inode = InodeOf(target);
  ScriptedOps ops;  // passes every call through, noting the renames
  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string(), ops), std::nullopt);

  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_TRUE(S_ISREG(ModeOf(target)));
  EXPECT_EQ(ReadBytes(file_), FormatLaunchList(SmallList()));
  EXPECT_EQ(ReadBytes(target), FormatLaunchList(SmallList()));
  ASSERT_EQ(ops.renamed_to.size(), 1u) << "written in place, not replaced";
  EXPECT_TRUE(fs::equivalent(ops.renamed_to[0], target));
  EXPECT_FALSE(fs::is_symlink(ops.renamed_to[0])) << "renamed over a link";
  if (existed) {
    EXPECT_NE(InodeOf(target), inode);
  }
  EXPECT_TRUE(Strays({"tardix.ini", "sub", "link.ini"}).empty());
  EXPECT_TRUE(StraysIn(folder_ / "sub", {"real.ini", "link.ini"}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Links, SymbolicLinkTest,
    testing::Values(
        Linked{"Absolute",
               [](const fs::path& folder) {
                 WriteBytes(folder / "sub/real.ini", kOldBytes);
                 fs::create_symlink(folder / "sub/real.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }},
        Linked{"Relative",
               [](const fs::path& folder) {
                 WriteBytes(folder / "sub/real.ini", kOldBytes);
                 fs::create_symlink("sub/real.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }},
        // The second link is relative to its own folder, not to the first's.
        Linked{"ChainThroughAnotherFolder",
               [](const fs::path& folder) {
                 WriteBytes(folder / "sub/real.ini", kOldBytes);
                 fs::create_symlink("real.ini", folder / "sub/link.ini");
                 fs::create_symlink("sub/link.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }},
        Linked{"LeadingNowhereYet",
               [](const fs::path& folder) {
                 fs::create_symlink("sub/real.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }}),
    [](const testing::TestParamInfo<Linked>& info) { return info.param.what; });

TEST_F(LaunchListSavingTest, ReplacedTargetKeepsItsPermissions) {
  fs::create_directory(folder_ / "sub");
  WriteBytes(folder_ / "sub/real.ini", kOldBytes);
  ASSERT_EQ(::chmod((folder_ / "sub/real.ini").c_str(), 0604), 0);
  fs::create_symlink("sub/real.ini", file_);
  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string()), std::nullopt);
  EXPECT_EQ(ModeOf(folder_ / "sub/real.ini") & 07777, 0604u);
}

// --- What is never written: returns at once, leaves the thing as it was. ---

struct NotAFile {
  const char* what;
  std::function<void(const fs::path& folder, const fs::path& file)> arrange;
};
void PrintTo(const NotAFile& row, std::ostream* out) { *out << row.what; }

class NotAFileTest : public LaunchListSavingTest, public testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileTest, ReturnsAtOnceWithCannotCreate) {
  GetParam().arrange(folder_, file_);
  if (HasFatalFailure()) return;
  const mode_t mode = ModeOf(file_);
  const std::optional<std::string> result = ReturnsInChild([this] {
    return SaveLaunchList(SmallList(), file_.string()).value_or("saved");
  });
  EXPECT_EQ(result, "Cannot create file " + file_.string());
  EXPECT_EQ(ModeOf(file_), mode);
  EXPECT_TRUE(Strays({"tardix.ini", "pipe", "a.ini", "b.ini"}).empty())
      << Strays({"tardix.ini", "pipe", "a.ini", "b.ini"}).front();
}

INSTANTIATE_TEST_SUITE_P(
    NeverWritten, NotAFileTest,
    testing::Values(
        NotAFile{"Fifo", [](auto&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        NotAFile{"LinkToFifo",
                 [](const fs::path& folder, const fs::path& file) {
                   ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
                   fs::create_symlink("pipe", file);
                 }},
        NotAFile{"LinkToDevNull", [](auto&, const fs::path& file) { fs::create_symlink("/dev/null", file); }},
        NotAFile{"Socket",
                 [](auto&, const fs::path& file) {
                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   std::strcpy(address.sun_path, file.c_str());
                   ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                   ::close(fd);
                 }},
        NotAFile{"LinksInACircle",
                 [](const fs::path& folder, const fs::path& file) {
                   fs::create_symlink("b.ini", folder / "a.ini");
                   fs::create_symlink("a.ini", folder / "b.ini");
                   fs::create_symlink("a.ini", file);
                 }}),
    [](const testing::TestParamInfo<NotAFile>& info) { return info.param.what; });

// --- No write bit: read-only for root as well. ---

struct ReadOnly {
  const char* what;
  mode_t mode;
  // Sets up the file with kOldBytes; gives the name to save to.
  std::function<fs::path(const fs::path& folder)> arrange;
};
void PrintTo(const ReadOnly& row, std::ostream* out) { *out << row.what; }

class ReadOnlyFileTest : public LaunchListSavingTest, public testing::WithParamInterface<ReadOnly> {};

TEST_P(ReadOnlyFileTest, IsLeftAloneForEveryUser) {
  const fs::path name = GetParam().arrange(folder_);
  const fs::path real = fs::canonical(name);
  ASSERT_EQ(::chmod(real.c_str(), GetParam().mode), 0);
  EXPECT_EQ(SaveLaunchList(SmallList(), name.string()), "Cannot create file " + name.string());
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);  // to read it back as any user
  EXPECT_EQ(ReadBytes(real), kOldBytes);
  EXPECT_EQ(InodeOf(name), InodeOf(real));
}

INSTANTIATE_TEST_SUITE_P(
    NoWriteBit, ReadOnlyFileTest,
    testing::Values(ReadOnly{"Mode0444", 0444,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "tardix.ini", kOldBytes);
                               return folder / "tardix.ini";
                             }},
                    ReadOnly{"Mode0000", 0,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "tardix.ini", kOldBytes);
                               return folder / "tardix.ini";
                             }},
                    ReadOnly{"HardLinked", 0555,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "tardix.ini", kOldBytes);
                               fs::create_hard_link(folder / "tardix.ini", folder / "other.ini");
                               return folder / "tardix.ini";
                             }},
                    ReadOnly{"LinkToIt", 0444,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "real.ini", kOldBytes);
                               fs::create_symlink("real.ini", folder / "tardix.ini");
                               return folder / "tardix.ini";
                             }}),
    [](const testing::TestParamInfo<ReadOnly>& info) { return info.param.what; });

// --- Temporary files of killed saves. ---

TEST_F(LaunchListSavingTest, LeftoversOfEndedProcessesAreRemovedAtTheNextSave) {
  const std::string dead = std::to_string(EndedProcessId());
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> removed = {".tardix.ini.new-" + dead + "-0", ".tardix.ini.new-" + dead + "-17"};
  const std::vector<std::string> kept = {
      ".tardix.ini.new-1-0",  // init runs as long as the system
      ".tardix.ini.new-" + self + "-5",
      ".other.ini.new-" + dead + "-0",
      "tardix.ini.new-" + dead + "-0",
      ".tardix.ini.new-" + dead + "-0.bak",
      ".tardix.ini.new-" + dead + "x-0",
      ".tardix.ini.new-" + dead,
      ".tardix.ini.new--" + dead + "-0",
  };
  WriteBytes(file_, kOldBytes);
  for (const auto& name : removed) WriteBytes(folder_ / name, std::string(200 * 1024, 'x'));
  for (const auto& name : kept) WriteBytes(folder_ / name, "x");

  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string()), std::nullopt);
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  EXPECT_EQ(ReadBytes(file_), FormatLaunchList(SmallList()));
}

TEST_F(LaunchListSavingTest, LeftoversAreLookedForBesideTheLinksTarget) {
  fs::create_directory(folder_ / "sub");
  const std::string leftover = ".real.ini.new-" + std::to_string(EndedProcessId()) + "-0";
  WriteBytes(folder_ / "sub" / leftover, "x");
  fs::create_symlink("sub/real.ini", file_);
  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string()), std::nullopt);
  EXPECT_FALSE(fs::exists(folder_ / "sub" / leftover));
}

// --- Fields the file cannot hold, and fields of any length. ---

TEST_F(LaunchListSavingTest, LineBreakInAFieldWritesNothing) {
  const struct {
    const char* what;
    const char* name;
    const char* path;
    const char* factor;
  } rows[] = {{"LfInName", "two\nlines", "/p", "1"},
              {"CrInPath", "n", "/p\r", "1"},
              {"CrLfInFactor", "n", "/p", "1\r\n2"}};
  for (const auto& row : rows) {
    LaunchList list = SmallList();
    list.Append(row.name, row.path, row.factor);
    const std::string message = "Cannot store a name or path holding a line break in file ";
    EXPECT_EQ(SaveLaunchList(list, file_.string()), message + file_.string()) << row.what;
    EXPECT_FALSE(fs::exists(file_)) << row.what;
    WriteBytes(file_, kOldBytes);
    EXPECT_EQ(SaveLaunchList(list, file_.string()), message + file_.string()) << row.what;
    EXPECT_EQ(ReadBytes(file_), kOldBytes) << row.what;
    fs::remove(file_);
  }
}

TEST_F(LaunchListSavingTest, LongFieldsRoundTripByteForByte) {
  for (const std::size_t length : {std::size_t{40'000}, std::size_t{10'000'000}}) {
    std::string name(length, 'n');
    std::string path = "/" + std::string(length - 1, 'p');
    name[length / 2] = '\xff';  // not UTF-8
    path.back() = '\xe9';
    LaunchList list;
    list.Append(name, path, "42");
    ASSERT_EQ(SaveLaunchList(list, file_.string()), std::nullopt);
    const LoadedLaunchList loaded = LoadLaunchList(file_.string());
    ASSERT_FALSE(loaded.error.has_value());
    ASSERT_EQ(loaded.list.Count(), 1u);
    EXPECT_TRUE(loaded.list.NameList()[0] == name) << length;
    EXPECT_TRUE(loaded.list.PathList()[0] == path) << length;
    EXPECT_EQ(fs::file_size(file_), 2 * length + 8);
  }
}

}  // namespace
}  // namespace tardix
