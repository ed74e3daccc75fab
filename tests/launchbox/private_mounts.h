// Mounts for tests that need a real small file system (a full disk) or a
// file mounted over another (which rename(2) cannot replace). The test
// process first moves into a mount namespace of its own, with every mount
// private, so nothing mounted here is seen by the rest of the machine, and
// whatever is left mounted goes away with the process even if it crashes.
// Needs root (CAP_SYS_ADMIN); where that is refused, Unavailable() says why
// and the tests skip.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace tardix::file_test {

// Nothing when mounts can be made here; otherwise why not. The namespace is
// entered once per process.
inline std::optional<std::string> PrivateMountsUnavailable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    if (::unshare(CLONE_NEWNS) != 0) {
      return std::string("cannot enter a mount namespace of its own (needs root): ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return std::nullopt;
  }();
  return reason;
}

// A tmpfs of `bytes` on an empty folder `at`, unmounted when this goes.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::filesystem::path& at, std::size_t bytes) : at_(at) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (!error_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  const std::optional<std::string>& Error() const { return error_; }

 private:
  std::filesystem::path at_;
  std::optional<std::string> error_;
};

// `source` mounted over the file `at` (a bind mount), unmounted when this goes.
class BoundFile {
 public:
  BoundFile(const std::filesystem::path& source, const std::filesystem::path& at) : at_(at) {
    if (::mount(source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error_ = std::string("cannot bind-mount a file: ") + std::strerror(errno);
    }
  }
  ~BoundFile() {
    if (!error_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  BoundFile(const BoundFile&) = delete;
  BoundFile& operator=(const BoundFile&) = delete;

  const std::optional<std::string>& Error() const { return error_; }

 private:
  std::filesystem::path at_;
  std::optional<std::string> error_;
};

}  // namespace tardix::file_test
