// Replacing a file by a new one renamed over it, the first way RewriteFile
// tries (platform/file_rewrite.h). Only POSIX code lives here.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/file_rewrite.h"

namespace tardix::platform {

// How a replacement ended: done, failed, or found impossible, in which case
// the caller rewrites the file in place instead.
struct Replaced {
  bool rewrite_in_place_instead = false;
  std::optional<RewriteFailure> failure;

  static Replaced Done() { return {}; }
  static Replaced InPlaceInstead() { return {true, std::nullopt}; }
  static Replaced Failed(RewriteFailure failure) { return {false, failure}; }
};

// Writes `bytes` to a new file beside `path`, flushes it, and renames it
// over `path`, then flushes the folder. `old` is the old file's status, or
// null when there is none yet; the new file takes its owner and permission
// bits. A failure removes the new file again.
Replaced ReplaceSafely(const std::string& path, const struct stat* old, std::string_view bytes,
                       FileOps& ops);

}  // namespace tardix::platform
