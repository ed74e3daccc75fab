// What the launch list saving tests share: the lists they save, a look at
// a file's inode and mode, a small tmpfs to fill up, and the fixture that
// mounts it in a scratch folder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "launchbox/launch_list.h"
#include "tests/launchbox/file_test_support.h"
#include "tests/launchbox/private_mounts.h"

namespace tardix::file_test {

inline constexpr char kOldBytes[] = "Old\r\n/old/path\r\n12\r\n";
inline constexpr std::size_t kDiskBytes = 64 * 1024;

inline LaunchList SmallList() {
  LaunchList list;
  list.Append("Editor", "/usr/bin/ed", "30");
  return list;
}

// Larger than the room of several pages: needs new blocks in any file.
inline LaunchList LargeList() {
  LaunchList list;
  for (int i = 0; i < 300; ++i) {
    list.Append("Application number " + std::to_string(i), "/opt/apps/application-" + std::to_string(i),
                std::to_string(i % 99));
  }
  return list;
}

inline ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

inline mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Writes to `path` until the file system is full.
inline void FillUp(const fs::path& path) {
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

class LaunchListSavingTest : public ScratchFolderTest {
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

}  // namespace tardix::file_test
