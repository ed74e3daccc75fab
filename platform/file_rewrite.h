// Rewriting a whole file so that a failure, a full disk or a kill leaves
// either the old bytes or the new ones, as far as the file system allows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace tardix::platform {

enum class RewriteFailure {
  kCannotCreate,  // the file may not or cannot be written; nothing was changed
  kCannotWrite,   // writing or flushing failed (a full disk, an I/O error)
};

// Writes `bytes` as the whole content of `path`, which must name the file
// itself, not a symbolic link to it (see FollowLinks). GUI thread or any
// single thread; `ops` is used for every call.
//
// - A file not there yet, or a regular file with one link, is replaced: the
//   bytes go to a new file beside it, which is flushed and renamed over it.
//   The new file takes the old one's permission bits and owner. A kill at
//   any moment leaves the old file or the new one.
// - Where replacing is impossible or would change what the file is, the
//   file is rewritten in place through its own descriptor: a file with other
//   hard links (a new file would break them), a file that rename(2) refuses
//   to replace (EBUSY for a mount point, EXDEV), a file whose owner a new
//   file cannot take, a folder that takes no new file. Room for the new
//   bytes is reserved before the first old byte is overwritten, so a full
//   disk fails with the old bytes intact; a kill or an I/O error during the
//   few writes that follow can still leave a mix of both.
// - A file with no write permission bit, or that open(2) will not open for
//   writing, is read-only for everyone, root included: kCannotCreate.
// - Anything but a regular file (a folder, a FIFO, a device, a socket) is
//   never written: kCannotCreate. Nothing here blocks on a FIFO.
// - Temporary files that killed processes left beside the file are removed.
std::optional<RewriteFailure> RewriteFile(const std::string& path, std::string_view bytes,
                                          FileOps& ops);

}  // namespace tardix::platform
