// Where the calibration cache is kept, and reading and writing it with the
// care every file in a user's folders gets: a bounded read that never
// blocks, a safe rewrite, a private folder.
#pragma once

#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "platform/user_folders.h"
#include "speed_calibration/curve_cache_format.h"

namespace tardix {

inline constexpr char kCurveCacheFileName[] = "calibrated-speed.txt";
// Far more than a cache of kMostCachedPoints points takes.
inline constexpr off_t kLargestCurveCache = 16 * 1024;

// <cache>/tardix/calibrated-speed.txt, where <cache> is $XDG_CACHE_HOME
// when it is an absolute path (the base directory rules ignore a relative
// one), else $HOME/.cache (platform::CacheFilePlace). None when neither can
// be had.
std::optional<std::string> CurveCachePath(const platform::UserFolderEnvironment& environment);

struct CacheRead {
  std::optional<CachedCurves> cached;  // only when the file is whole and plausible and its key is `key`
  // The processor's clock the file keeps, when it was made on `key`'s
  // processor and kernel, whatever the scheduling.
  std::optional<double> clock_mhz;
  // One line when the file is there but could not be used for a reason
  // other than a changed machine: unreadable, not a regular file, too
  // large, damaged or implausible, not a cache of this version. Empty
  // otherwise.
  std::string message;
};

// Reads the cache at `path` for `key`. Never blocks (a FIFO, a device, a
// link to one) and never reads more than kLargestCurveCache bytes.
CacheRead ReadCurveCache(const std::string& path, const CurveCacheKey& key, platform::FileOps& ops);

// Writes `cached` to `path`, first making its folder (mode 0700) when
// missing. A file there with other hard links is unlinked first rather
// than rewritten through them: the cache is ours, the other names are
// not. None on success, else one line saying it could not be saved.
std::optional<std::string> WriteCurveCache(const std::string& path, const CachedCurves& cached,
                                           platform::FileOps& ops);

}  // namespace tardix
