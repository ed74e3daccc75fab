// LoadLaunchList on what is not a launch list file: FIFOs, devices, sockets
// and files too large, at the file's name or behind a link. Each call runs in
// a child process held to a time and memory limit, so one that blocks or
// reads without end fails instead of hanging the test.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "launchbox/launch_list_file.h"
#include "tests/launchbox/file_test_support.h"

namespace tardix {
namespace {

using file_test::ReturnsInChild;
using file_test::ScriptedOps;
using file_test::WriteBytes;
namespace fs = std::filesystem;

constexpr char kOneEntry[] = "Editor\r\n/usr/bin/ed\r\n30\r\n";

// A file of `size` bytes: `head`, then NUL bytes (a sparse file, no room taken).
void MakeSparseFile(const fs::path& path, const std::string& head, off_t size) {
  WriteBytes(path, head);
  ASSERT_EQ(::truncate(path.c_str(), size), 0) << std::strerror(errno);
}

void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);  // the socket file stays
}

// "<message>|<entries>" from a load in a child process.
std::optional<std::string> LoadInChild(const std::string& file, platform::FileOps& ops) {
  return ReturnsInChild([&] {
    const LoadedLaunchList loaded = LoadLaunchList(file, ops);
    return loaded.error.value_or("no error") + "|" + std::to_string(loaded.list.Count());
  });
}

struct Unreadable {
  const char* what;
  std::function<void(const fs::path& folder, const fs::path& file)> arrange;
};
void PrintTo(const Unreadable& row, std::ostream* out) { *out << row.what; }

class UnreadableFileTest : public file_test::ScratchFolderTest,
                           public testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableFileTest, ReturnsAtOnceWithCannotOpen) {
  GetParam().arrange(folder_, file_);
  if (HasFatalFailure()) return;
  const std::optional<std::string> result = LoadInChild(file_.string(), platform::SystemFileOps());
  EXPECT_EQ(result, "Cannot open file " + file_.string() + "|0");
}

INSTANTIATE_TEST_SUITE_P(
    NotAList, UnreadableFileTest,
    testing::Values(
        Unreadable{"Fifo", [](auto&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        Unreadable{"LinkToFifo",
                   [](const fs::path& folder, const fs::path& file) {
                     ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
                     fs::create_symlink("pipe", file);
                   }},
        Unreadable{"LinkToDevZero", [](auto&, const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        Unreadable{"LinkToDevNull", [](auto&, const fs::path& file) { fs::create_symlink("/dev/null", file); }},
        Unreadable{"Socket", [](auto&, const fs::path& file) { MakeSocket(file); }},
        Unreadable{"OneByteTooLarge",
                   [](auto&, const fs::path& file) {
                     MakeSparseFile(file, kOneEntry, kLargestLaunchListFile + 1);
                   }},
        Unreadable{"LinkToAHugeFile",
                   [](const fs::path& folder, const fs::path& file) {
                     MakeSparseFile(folder / "disk.img", kOneEntry, off_t{8} << 30);
                     fs::create_symlink("disk.img", file);
                   }}),
    [](const testing::TestParamInfo<Unreadable>& info) { return info.param.what; });

class LaunchListReadingTest : public file_test::ScratchFolderTest {};

TEST_F(LaunchListReadingTest, FileOfTheLargestSizeIsRead) {
  MakeSparseFile(file_, kOneEntry, kLargestLaunchListFile);
  const LoadedLaunchList loaded = LoadLaunchList(file_.string());
  EXPECT_FALSE(loaded.error.has_value());
  EXPECT_EQ(loaded.list.NameList(), std::vector<std::string>{"Editor"});
  EXPECT_EQ(loaded.list.FactorList(), std::vector<std::string>{"30"});
}

TEST_F(LaunchListReadingTest, LinkToAFileIsRead) {
  WriteBytes(folder_ / "real.ini", kOneEntry);
  fs::create_symlink("real.ini", file_);
  const LoadedLaunchList loaded = LoadLaunchList(file_.string());
  EXPECT_FALSE(loaded.error.has_value());
  EXPECT_EQ(loaded.list.PathList(), std::vector<std::string>{"/usr/bin/ed"});
}

// What the file turns into between the look at its name and the read, made
// by the scripted calls.
struct Swapped {
  const char* what;
  std::function<void(ScriptedOps&, const fs::path& file)> arrange;
};
void PrintTo(const Swapped& row, std::ostream* out) { *out << row.what; }

class SwappedFileTest : public file_test::ScratchFolderTest,
                        public testing::WithParamInterface<Swapped> {};

TEST_P(SwappedFileTest, ReturnsAtOnceWithCannotOpen) {
  WriteBytes(file_, kOneEntry);
  ScriptedOps ops;
  GetParam().arrange(ops, file_);
  const std::optional<std::string> result = LoadInChild(file_.string(), ops);
  EXPECT_EQ(result, "Cannot open file " + file_.string() + "|0");
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheLook, SwappedFileTest,
    testing::Values(
        // A real FIFO that stat calls a regular file: opening it for reading
        // must not wait for a writer.
        Swapped{"FifoSeenAsAFile",
                [](ScriptedOps& ops, const fs::path& file) {
                  fs::remove(file);
                  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
                  ops.stat_says_regular = true;
                }},
        Swapped{"OpenFileIsAFifo", [](ScriptedOps& ops, auto&) { ops.fstat_file_type = S_IFIFO; }},
        Swapped{"OpenFileGrewTooLarge",
                [](ScriptedOps& ops, auto&) { ops.fstat_size = kLargestLaunchListFile + 1; }},
        // A file whose size says little but whose reads never end.
        Swapped{"ReadsNeverEnd", [](ScriptedOps& ops, auto&) { ops.endless_read = true; }},
        Swapped{"ReadWouldBlock", [](ScriptedOps& ops, auto&) { ops.read_error = EAGAIN; }}),
    [](const testing::TestParamInfo<Swapped>& info) { return info.param.what; });

}  // namespace
}  // namespace tardix
