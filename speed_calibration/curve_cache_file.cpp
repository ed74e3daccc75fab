// The calibration cache's place, its bounded read and its safe write.
#include "speed_calibration/curve_cache_file.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/bounded_file_read.h"
#include "platform/file_rewrite.h"
#include "platform/folders.h"
#include "platform/user_home.h"

namespace tardix {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool Absolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> CurveCachePath(const CacheEnvironment& environment) {
  std::string cache_home;
  if (Absolute(environment.xdg_cache_home)) {
    cache_home = *environment.xdg_cache_home;
  } else if (Absolute(environment.home)) {
    cache_home = Join(*environment.home, ".cache");
  } else {
    return std::nullopt;
  }
  return Join(Join(cache_home, "tardix"), kCurveCacheFileName);
}

CacheEnvironment ProcessCacheEnvironment() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  CacheEnvironment environment{variable("XDG_CACHE_HOME"), variable("HOME")};
  if (!environment.home) environment.home = platform::HomeFolderFromUserDatabase();
  return environment;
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
  if (cached->key.SameProcessor(key)) result.clock_mhz = cached->clock_mhz;
  if (cached->key == key) result.cached = cached;
  return result;
}

std::optional<std::string> WriteCurveCache(const std::string& path, const CachedCurves& cached,
                                           platform::FileOps& ops) {
  const std::string failed = "the calibration could not be saved to " + path;
  if (!platform::CreatePrivateFolders(FolderOf(path), ops)) return failed + " (its folder cannot be made)";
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
