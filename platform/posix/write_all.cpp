// Whole-buffer writes. Only POSIX code lives here.
#include "platform/posix/write_all.h"

#include <cerrno>

namespace tardix::platform {

// Moves `bytes` and `offset` on together: if 3 of 10 bytes are written at offset 100, the next
// write sends 7 at 103.
bool WriteAllAt(FileOps& ops, int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ops.Pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this exit, repeated zero results would loop forever.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

}  // namespace tardix::platform
