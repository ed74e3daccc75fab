// Reading a regular file whole, but never more than a given size and never
// blocking, whatever the path names or comes to name meanwhile.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/file_ops.h"

namespace tardix::platform {

struct BoundedFileRead {
  enum class Outcome {
    kRead,         // `bytes` holds the whole file
    kNothingThere, // no file, a folder, or a path that cannot be looked at
    kUnreadable,   // not a regular file, larger than the bound, or failed to open or read
  };
  Outcome outcome = Outcome::kNothingThere;
  std::string bytes;  // empty unless kRead
};

// Reads the regular file at `path` (a symbolic link is followed) if it has
// at most `largest` bytes. Anything but a regular file is never opened: the
// type is checked before the open, and again on the open file, which is the
// one read; the open does not block (a FIFO put there meanwhile), and a
// read that would block fails. A file that grows past `largest` while it is
// read is unreadable. `ops` is used for every call; any thread.
BoundedFileRead ReadBoundedFile(const std::string& path, off_t largest, FileOps& ops);

}  // namespace tardix::platform
