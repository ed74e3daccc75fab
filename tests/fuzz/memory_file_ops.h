// A file system in memory behind FileOps, so the launch list fuzz target runs
// the real LoadLaunchList and SaveLaunchList (temporary file, rename, folder
// flush, the search for leftovers) without touching the disk. Reads and writes move at most `chunk`
// bytes a call, as read(2) and write(2) may.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_ops.h"

namespace tardix::fuzz {

// Two maps carry the state: files_ leads from a path to its bytes, open_ from a descriptor to an
// OpenFile. Open joins them by giving the descriptor a share of the path's bytes, so a write
// through a descriptor shows under the path at once. Rename and Unlink change files_ alone, so a
// descriptor opened earlier still reaches its bytes, as under POSIX. An override that fails sets
// errno through Error.
class MemoryFileOps : public platform::FileOps {
 public:
  // A chunk of 0 is raised to 1: with 0, Read would return 0 and look like the end of the file,
  // and Pwrite would make no progress.
  explicit MemoryFileOps(std::size_t chunk)
      : chunk_(std::max<std::size_t>(chunk, 1)), uid_(::getuid()), gid_(::getgid()) {}

  void Put(const std::string& path, std::string bytes) {
    files_[path] = std::make_shared<std::string>(std::move(bytes));
  }
  // Null when the path is missing. The pointer leads to the stored string itself, so later writes
  // change what it shows, and it must not be kept past the file's removal or replacement.
  const std::string* Get(const std::string& path) const {
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second.get();
  }
  std::size_t FileCount() const { return files_.size(); }
  std::size_t OpenCount() const { return open_.size(); }

  int Stat(const char* path, struct stat* info) override { return Lstat(path, info); }
  int Lstat(const char* path, struct stat* info) override {
    const auto found = files_.find(path);
    if (found == files_.end()) return Error(ENOENT);
    FillStat(*found->second, info);
    return 0;
  }
  ssize_t Readlink(const char*, char*, size_t) override { return Error(EINVAL); }  // no links
  int Open(const char* path, int flags, mode_t) override {
    // The folder has no entry in files_, so it is settled before the lookup and gets a descriptor
    // without bytes.
    if ((flags & O_DIRECTORY) != 0) {
      if (std::strcmp(path, ".") != 0) return Error(ENOTDIR);
      return NewFd(nullptr);
    }
    auto found = files_.find(path);
    if (found == files_.end()) {
      if ((flags & O_CREAT) == 0) return Error(ENOENT);
      found = files_.emplace(path, std::make_shared<std::string>()).first;
    } else if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
      return Error(EEXIST);
    }
    if ((flags & O_TRUNC) != 0) found->second->clear();
    return NewFd(found->second);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    OpenFile* file = Find(fd);
    if (file == nullptr || file->bytes == nullptr) return Error(EBADF);
    const std::string& bytes = *file->bytes;
    // min keeps the unsigned subtraction from wrapping once Ftruncate has cut the file below the
    // offset: size 4 and offset 10 leave 0, which reads as the end of the file.
    const std::size_t left = bytes.size() - std::min(file->offset, bytes.size());
    const std::size_t count = std::min({size, chunk_, left});
    std::memcpy(buffer, bytes.data() + file->offset, count);
    file->offset += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
    OpenFile* file = Find(fd);
    if (file == nullptr || file->bytes == nullptr || offset < 0) return Error(EBADF);
    const std::size_t count = std::min(size, chunk_);
    const auto at = static_cast<std::size_t>(offset);
    std::string& bytes = *file->bytes;
    // A write past the end grows the file and resize fills the gap with zeros: 3 bytes taken at
    // offset 5 of a 2-byte file give 8 bytes, of which 2 to 4 are zero.
    if (bytes.size() < at + count) bytes.resize(at + count);
    std::memcpy(bytes.data() + at, buffer, count);
    return static_cast<ssize_t>(count);
  }
  int Fallocate(int fd, int, off_t, off_t) override { return Find(fd) != nullptr ? 0 : Error(EBADF); }
  int Ftruncate(int fd, off_t length) override {
    OpenFile* file = Find(fd);
    if (file == nullptr || file->bytes == nullptr || length < 0) return Error(EBADF);
    file->bytes->resize(static_cast<std::size_t>(length));
    return 0;
  }
  int Fstat(int fd, struct stat* info) override {
    OpenFile* file = Find(fd);
    if (file == nullptr || file->bytes == nullptr) return Error(EBADF);
    FillStat(*file->bytes, info);
    return 0;
  }
  int Fchmod(int fd, mode_t) override { return Find(fd) != nullptr ? 0 : Error(EBADF); }
  int Fchown(int fd, uid_t, gid_t) override { return Find(fd) != nullptr ? 0 : Error(EBADF); }
  // The folder's descriptor is accepted too, so a folder flush succeeds.
  int Fsync(int fd) override { return Find(fd) != nullptr ? 0 : Error(EBADF); }
  int Close(int fd) override { return open_.erase(fd) == 1 ? 0 : Error(EBADF); }
  int Rename(const char* from, const char* to) override {
    const auto found = files_.find(from);
    if (found == files_.end()) return Error(ENOENT);
    // The share is taken before erase destroys the entry. An existing target is replaced, and a
    // file renamed to itself stays in place.
    auto bytes = found->second;
    files_.erase(found);
    files_[to] = std::move(bytes);
    return 0;
  }
  int Unlink(const char* path) override { return files_.erase(path) == 1 ? 0 : Error(ENOENT); }
  // No folder but "." exists, and none can be made.
  int Mkdir(const char*, mode_t) override { return Error(EROFS); }
  // Every file lives in the one folder ".".
  bool ListFolder(const char* path, std::vector<std::string>& names) override {
    // Error returns -1, so the comparison yields false with errno set on the way.
    if (std::strcmp(path, ".") != 0) return Error(ENOENT) == 0;
    for (const auto& file : files_) names.push_back(file.first);
    return true;
  }
  // No other process exists here.
  int ProbeProcess(pid_t) override { return Error(ESRCH); }

 private:
  struct OpenFile {
    std::shared_ptr<std::string> bytes;  // null for the folder
    std::size_t offset = 0;
  };

  static int Error(int error) {
    errno = error;
    return -1;
  }
  // Fields not set here stay 0, and the mode is 0644 whatever Open or Fchmod was given.
  void FillStat(const std::string& bytes, struct stat* info) const {
    *info = {};
    info->st_mode = S_IFREG | 0644;
    info->st_nlink = 1;
    info->st_uid = uid_;
    info->st_gid = gid_;
    info->st_size = static_cast<off_t>(bytes.size());
  }
  int NewFd(std::shared_ptr<std::string> bytes) {
    // Numbers are not handed out again, so a descriptor used after Close gives EBADF instead of
    // reaching a file opened later.
    const int fd = next_fd_++;
    open_[fd] = OpenFile{std::move(bytes), 0};
    return fd;
  }
  OpenFile* Find(int fd) {
    const auto found = open_.find(fd);
    return found == open_.end() ? nullptr : &found->second;
  }

  std::size_t chunk_;
  uid_t uid_;  // the owner every file has: ours, so a save never changes it
  gid_t gid_;
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<int, OpenFile> open_;
  int next_fd_ = 100;
};

}  // namespace tardix::fuzz
