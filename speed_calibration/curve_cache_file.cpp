// The calibration cache's place, its bounded read and its safe write.
#include "speed_calibration/curve_cache_file.h"

#include <sys/stat.h>

#include "platform/bounded_file_read.h"
#include "platform/file_rewrite.h"
#include "platform/folders.h"
#include "platform/path_parts.h"

namespace tardix {

// Ties the cache's text format to a file on disk. The path comes from the user's environment; a
// read fetches the bytes within a size limit, parses them and compares the stored key with the
// caller's, and a write formats the curves and rewrites the file. Trouble with the file comes back
// as one line of text for the caller to show, and a read that fails simply hands back no curves.
std::optional<std::string> CurveCachePath(const platform::UserFolderEnvironment& environment) {
  const std::optional<platform::ProgramFilePlace> place = platform::CacheFilePlace(environment, kCurveCacheFileName);
  if (!place) return std::nullopt;
  return place->path;
}

CacheRead ReadCurveCache(const std::string& path, const CurveCacheKey& key, platform::FileOps& ops) {
  CacheRead result;
  const platform::BoundedFileRead read = platform::ReadBoundedFile(path, kLargestCurveCache, ops);
  switch (read.outcome) {
    case platform::BoundedFileRead::Outcome::kNothingThere:
      // A folder in the file's place is more than "nothing there".
      if (platform::IsFolder(path, ops)) result.message = "the calibration cache " + path + " is a folder; calibrating again";
      return result;
    case platform::BoundedFileRead::Outcome::kUnreadable:
      result.message = "the calibration cache " + path +
                       " could not be read (not a regular file, too large or no permission); calibrating again";
      return result;
    case platform::BoundedFileRead::Outcome::kRead:
      break;
  }
  const std::optional<CachedCurves> cached = ParseCurveCache(read.bytes);
  if (!cached) {
    result.message = "the calibration cache " + path + " is damaged or from another version; calibrating again";
    return result;
  }
  // Two matches of different strictness: a cache made under other scheduling still gives its clock
  // but not its curves. A key that differs leaves the message empty, since a changed machine is no
  // fault of the file.
  if (cached->key.SameProcessor(key)) result.clock_mhz = cached->clock_mhz;
  if (cached->key == key) result.cached = cached;
  return result;
}

std::optional<std::string> WriteCurveCache(const std::string& path, const CachedCurves& cached,
                                           platform::FileOps& ops) {
  const std::string failed = "the calibration could not be saved to " + path;
  if (!platform::CreatePrivateFolders(platform::FolderOf(path), ops)) return failed + " (its folder cannot be made)";
  // Lstat looks at the name itself, so a symbolic link is not taken for a regular file and is left
  // to RewriteFile. When Lstat fails, as for a first write, nothing is unlinked.
  struct stat old {};
  if (ops.Lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink > 1 &&
      ops.Unlink(path.c_str()) != 0) {
    return failed + " (it cannot be replaced)";
  }
  if (const auto failure = platform::RewriteFile(path, FormatCurveCache(cached), ops)) {
    return failed + (*failure == platform::RewriteFailure::kCannotCreate ? " (it cannot be replaced)"
                                                                          : " (writing failed)");
  }
  return std::nullopt;
}

}  // namespace tardix
