// The calibration cache: its place, its text, what makes it stale, and
// hostile files where it should be, on a real scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/file_ops.h"
#include "speed_calibration/curve_cache_file.h"
#include "speed_calibration/curve_cache_format.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scratch_folder.h"

namespace tardix {
namespace {

using testing_support::ReturnsWithin;
using testing_support::ScratchFolder;

// The format tests look for pieces of these values, such as "processors: 2" and "kernel:
// 6.1.0-18-amd64", in the formatted text, so a change here must be carried into their rows. The
// last two values are a reserve of 5 %: 950000 of each 1000000 is left to realtime threads.
CurveCacheKey Key() {
  return {"GenuineIntel 000906ea Intel(R) Xeon(R) CPU", "2", "6.1.0-18-amd64", "SCHED_FIFO 25, GUI 31", "950000",
          "1000000"};
}

// The curves obey the rules the parser enforces: they start at a slow-down of 1 at duty 0, rise
// from there, and have a limit no higher than their strongest point. The two differ in length and
// limit, so a mix-up shows. The fields left at their defaults are written as "measured: around
// targets", "load: realtime" and "clock_mhz: unknown", which the damage rows rely on.
CachedCurves Sample() {
  CachedCurves cached;
  cached.key = Key();
  // The slow-down with 13 decimals is there for the round trip: a writer that rounded to the usual
  // six digits would lose part of it.
  cached.curves.one_thread.points = {{0, 1}, {0.5, 2.01}, {0.75, 3.9876543210123}, {0.98, 14.2}};
  cached.curves.one_thread.limit = 14.2;
  cached.curves.one_thread.limit_reason = "the kernel keeps 5 % of each second for normal programs";
  cached.curves.every_processor.points = {{0, 1}, {0.98, 9.5}};
  cached.curves.every_processor.limit = 9.5;
  cached.curves.every_processor.limit_reason = "that is what was measured with the load at its strongest";
  return cached;
}

// Numbers are compared exactly, not within a tolerance, because the cache has to give back the
// very values it was given. The sizes are compared first, so the loop cannot run past the end of
// the shorter curve.
bool SameCurve(const SlowdownCurve& a, const SlowdownCurve& b) {
  if (a.points.size() != b.points.size() || a.limit != b.limit || a.limit_reason != b.limit_reason) return false;
  for (std::size_t index = 0; index < a.points.size(); ++index) {
    if (a.points[index].duty != b.points[index].duty || a.points[index].slowdown != b.points[index].slowdown) {
      return false;
    }
  }
  return true;
}

// The string is written by its length, so zero bytes in the binary rows reach the file. The stream
// closes on return, and the reader then finds the whole text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

TEST(CurveCachePath, FollowsTheBaseDirectoryRules) {
  // A row names the cache folder first and the home folder second. An absolute cache folder wins;
  // an empty or relative one falls back to .cache under the home folder. A relative home is no use
  // either, so "rel" with "home" gives no path at all.
  struct CacheVariables {
    std::optional<std::string> xdg_cache_home;
    std::optional<std::string> home;
  };
  struct Row {
    const char* what;
    CacheVariables environment;
    std::optional<std::string> path;
  } rows[] = {
      {"XDG_CACHE_HOME", {"/x/cache", "/home/u"}, "/x/cache/tardix/calibrated-speed.txt"},
      {"with a final slash", {"/x/cache/", "/home/u"}, "/x/cache/tardix/calibrated-speed.txt"},
      {"relative is ignored", {"cache", "/home/u"}, "/home/u/.cache/tardix/calibrated-speed.txt"},
      {"empty is unset", {"", "/home/u"}, "/home/u/.cache/tardix/calibrated-speed.txt"},
      {"unset", {std::nullopt, "/home/u"}, "/home/u/.cache/tardix/calibrated-speed.txt"},
      {"no home either", {std::nullopt, std::nullopt}, std::nullopt},
      {"a relative home", {"rel", "home"}, std::nullopt},
  };
  for (const Row& row : rows) {
    // The order differs from the row's: home comes before the cache folder here. Both are optional
    // strings, so swapping them would still compile.
    const platform::UserFolderEnvironment environment{std::nullopt, row.environment.home,
                                                      row.environment.xdg_cache_home};
    EXPECT_EQ(CurveCachePath(environment), row.path) << row.what;
  }
}

TEST(CurveCacheFormat, ReadsBackWhatItWrites) {
  for (const bool whole_range : {false, true}) {
    // Both an unknown clock and one with decimals must survive, in combination with either value
    // of the flags: four round trips in all.
    for (const std::optional<double> clock : {std::optional<double>{}, std::optional<double>{2994.871234}}) {
    CachedCurves cached = Sample();
    cached.whole_range = whole_range;
    // The two flags are kept opposite, so a reader or writer that confused them would fail in both
    // passes.
    cached.load_realtime = !whole_range;
    cached.clock_mhz = clock;
    cached.key.scheduling = "line\nbreak";  // never breaks the file's lines
    // The line break in the scheduling text has to become a space on the way out. Written as it
    // is, it would start a line that is no field and the cache could not be read back.
    const std::optional<CachedCurves> read = ParseCurveCache(FormatCurveCache(cached));
    ASSERT_TRUE(read.has_value()) << FormatCurveCache(cached);
    EXPECT_EQ(read->key.scheduling, "line break");
    EXPECT_EQ(read->key.processor, cached.key.processor);
    EXPECT_EQ(read->whole_range, whole_range);
    EXPECT_EQ(read->load_realtime, !whole_range);
    EXPECT_EQ(read->clock_mhz, clock);
    EXPECT_TRUE(SameCurve(read->curves.one_thread, cached.curves.one_thread)) << "every digit kept";
    EXPECT_TRUE(SameCurve(read->curves.every_processor, cached.curves.every_processor));
    }
  }
}

TEST(CurveCacheFormat, RefusesAnythingButAWholeCache) {
  const std::string good = FormatCurveCache(Sample());
  // Each call edits a fresh copy of the good text and changes the first match alone, so "limit:
  // 14.2" hits the first curve. To reach the second curve a row has to search for text found just
  // there, such as the point at duty 0 followed directly by the one at 0.98.
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    // The check names a search text that has gone from the format; the return below then avoids
    // calling replace with npos, which would throw.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  std::string many_points = good;
  // With its own 4 points the first curve then holds 74. The heading of the second curve is looked
  // up again each time, because every insertion moves it.
  for (int index = 0; index < 70; ++index) {
    many_points.insert(many_points.find("curve: every_processor"), "point: 0.99 1\n");
  }
  // The rows damage the version line, the ending, the order of fields, the numbers and the
  // characters in turn. The binary row gives its length, 36, since a string made from the bare
  // literal would stop at the zero byte.
  struct Row {
    const char* what;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"another version", replaced("cache 2", "cache 1")},
      {"cut short", good.substr(0, good.size() / 2)},
      {"no final line break", good.substr(0, good.size() - 1)},
      {"a key field missing", replaced("kernel: 6.1.0-18-amd64\n", "")},
      {"fields out of order", replaced("processors: 2\nkernel: 6.1.0-18-amd64", "kernel: 6.1.0-18-amd64\nprocessors: 2")},
      {"a comma for the point", replaced("point: 0.5 2.01", "point: 0,5 2.01")},
      {"not a number", replaced("limit: 14.2", "limit: lots")},
      {"not finite", replaced("limit: 14.2", "limit: inf")},
      {"a limit below 1", replaced("limit: 14.2", "limit: 0.5")},
      {"a duty above 1", replaced("point: 0.98 14.2", "point: 1.5 14.2")},
      {"duties not ascending", replaced("point: 0.5 2.01", "point: 0.8 2.01")},
      {"a slow-down of 0", replaced("point: 0.5 2.01", "point: 0.5 0")},
      {"a curve without points", replaced("point: 0 1\npoint: 0.98 9.5\n", "")},
      {"a curve missing", good.substr(0, good.find("curve: every_processor"))},
      {"more after the end", good + "curve: one_thread\n"},
      {"a line without a field", replaced("point: 0.5 2.01\n", "point: 0.5 2.01\njunk\n")},
      {"too many points", many_points},
      {"an unknown measure", replaced("measured: around targets", "measured: around 0.5")},
      {"a clock of 0", replaced("clock_mhz: unknown", "clock_mhz: 0")},
      {"a clock that is no number", replaced("clock_mhz: unknown", "clock_mhz: fast")},
      {"the clock missing", replaced("clock_mhz: unknown\n", "")},
      {"the load's scheduling missing", replaced("load: realtime\n", "")},
      {"an unknown scheduling of the load", replaced("load: realtime", "load: fast")},
      {"a control character in the key", replaced("kernel: 6.1.0", "kernel: 6.1\t.0")},
      {"a carriage return in a reason", replaced("normal programs\n", "normal programs\r\n")},
      {"a space at a key's end", replaced("processors: 2\n", "processors: 2 \n")},
      {"binary", std::string("tardix calibrated speed cache 2\n\0\xff\xfe", 36)},
  };
  for (const Row& row : rows) EXPECT_EQ(ParseCurveCache(row.text), std::nullopt) << row.what;
}

// Well-formed files whose curves cannot have been measured: each is refused
// as damaged, so no load is ever set from one.
TEST(CurveCacheFormat, RefusesACurveThatCannotBeRight) {
  const std::string good = FormatCurveCache(Sample());
  // The unchanged text must be accepted first; otherwise the refusals below could all come from a
  // fault in the sample rather than from the one value each row changes.
  ASSERT_TRUE(ParseCurveCache(good).has_value());
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Row {
    const char* what;
    std::string text;
  } rows[] = {
      {"a limit of 1000", replaced("limit: 14.2", "limit: 1000")},
      {"a limit above the strongest point", replaced("limit: 14.2", "limit: 15")},
      {"a duty of 1", replaced("point: 0.98 14.2", "point: 1 14.2")},
      {"a duty above the highest", replaced("point: 0.98 14.2", "point: 0.99 14.2")},
      {"a slow-down of 5e-324", replaced("point: 0.5 2.01", "point: 0.5 5e-324")},
      {"a slow-down below 1", replaced("point: 0.5 2.01", "point: 0.5 0.96")},
      {"slow-downs falling as the duty rises", replaced("point: 0.75 3.9876543210123", "point: 0.75 1.2")},
      {"no slow-down of 1 at duty 0", replaced("point: 0 1\npoint: 0.5", "point: 0 1.5\npoint: 0.5")},
      {"no point at duty 0", replaced("point: 0 1\npoint: 0.5", "point: 0.5")},
  };
  for (const Row& row : rows) {
    // Guards against a row whose edit changes nothing, which would test the good text.
    EXPECT_NE(row.text, good) << row.what;
    EXPECT_EQ(ParseCurveCache(row.text), std::nullopt) << row.what;
  }
  // The limit and the strongest point are raised together to 60. Raising one alone would already
  // be refused for their disagreement, or for a limit above the curve. What is left to refuse is
  // the bound set by the pauses: at duty 0.98 they are 2 % of the time, and 1 / 0.02 is 50.
  std::string beyond_pauses = good;
  for (const char* from : {"limit: 14.2", "point: 0.98 14.2"}) {
    const std::size_t at = beyond_pauses.find(from);
    ASSERT_NE(at, std::string::npos);
    // The first six characters tell which of the two lines is being replaced, so that the point
    // keeps its duty of 0.98.
    beyond_pauses.replace(at, std::string(from).size(), std::string(from).substr(0, 6) == "limit:" ? "limit: 60" : "point: 0.98 60");
  }
  EXPECT_EQ(ParseCurveCache(beyond_pauses), std::nullopt) << "a limit of 60 where 2 % pauses allow 50";
}

// Where the kernel's reserve throttles a realtime load, a short probe sees
// the throttling or misses it: such a point may fall below a lower duty's,
// where the reserve is kept; without a reserve the same curve is refused.
TEST(CurveCacheFormat, APointTheReserveThrottlesNeedNotRise) {
  CachedCurves cached = Sample();
  // The slow-down falls from 12 to 7 at duty 0.98, which lies above the 0.95 that a reserve of 5 %
  // leaves to a realtime load.
  cached.curves.one_thread.points = {{0, 1}, {0.5, 2.01}, {0.9, 12}, {0.98, 7}};
  // The limit follows the strongest point, here the one at 0.9 and not the last; the sample's 14.2
  // would be above the whole curve and be refused.
  cached.curves.one_thread.limit = 12;
  EXPECT_TRUE(ParseCurveCache(FormatCurveCache(cached)).has_value()) << "a reserve of 5 %";
  // A runtime of -1 turns the kernel's throttling off, so the fall can no longer be explained by
  // it. Nothing else changes between the two checks.
  cached.key.rt_runtime_us = "-1";
  EXPECT_EQ(ParseCurveCache(FormatCurveCache(cached)), std::nullopt) << "no reserve";
}

TEST(CurveCacheFile, ServesOnlyTheMachineItWasMadeFor) {
  ScratchFolder scratch("tardix-curve-cache");
  // Neither "cache" nor "tardix" exists yet, so the write has to create both on the way.
  const std::string path = (scratch.path() / "cache" / "tardix" / kCurveCacheFileName).string();
  ASSERT_EQ(WriteCurveCache(path, Sample(), platform::SystemFileOps()), std::nullopt);
  struct stat folder {};
  ASSERT_EQ(stat((scratch.path() / "cache" / "tardix").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << "a private folder";

  struct Row {
    const char* what;
    // A pointer to a member lets each row change exactly one field of the key, which shows that
    // every one of the six alone makes the cache stale.
    std::string CurveCacheKey::*field;
    std::string value;
  } rows[] = {
      {"another processor", &CurveCacheKey::processor, "AuthenticAMD 00a20f12 AMD Ryzen"},
      {"another count", &CurveCacheKey::processor_count, "4"},
      {"another kernel", &CurveCacheKey::kernel_release, "6.1.0-20-amd64"},
      {"other scheduling", &CurveCacheKey::scheduling, "normal"},
      {"another reserve", &CurveCacheKey::rt_runtime_us, "-1"},
      {"another reserve period", &CurveCacheKey::rt_period_us, "500000"},
  };
  const CacheRead same = ReadCurveCache(path, Key(), platform::SystemFileOps());
  // The unchanged key has to be served first; a reader that refused everything would otherwise
  // pass the stale rows.
  ASSERT_TRUE(same.cached.has_value());
  EXPECT_TRUE(SameCurve(same.cached->curves.one_thread, Sample().curves.one_thread));
  EXPECT_EQ(same.message, "");
  for (const Row& row : rows) {
    CurveCacheKey key = Key();
    key.*row.field = row.value;
    const CacheRead read = ReadCurveCache(path, key, platform::SystemFileOps());
    EXPECT_FALSE(read.cached.has_value()) << row.what << ": stale";
    EXPECT_EQ(read.message, "") << row.what << ": a changed machine is no fault";
  }
  // The folder exists by now and the name does not, so this is the plain case of a first start.
  // Like a stale cache it gives neither curves nor a message.
  const CacheRead missing = ReadCurveCache(path + ".none", Key(), platform::SystemFileOps());
  EXPECT_FALSE(missing.cached.has_value());
  EXPECT_EQ(missing.message, "") << "no cache yet is no fault";
}

TEST(CurveCacheFile, HostileFilesNeitherHangNorServeAndAreNotOverwritten) {
  ScratchFolder scratch("tardix-curve-cache");
  const std::string folder = scratch.path().string();
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Permission bits do not stop root from reading, so the unreadable row would be served a good
  // cache and fail.
  const bool root = geteuid() == 0;
  struct Row {
    const char* what;
    // Puts the hostile thing at the path. An ASSERT inside such a function leaves that function
    // and not the test, so a failed setup shows up again at the lstat below, where nothing is
    // found.
    std::function<void(const std::string& path)> make;
    bool skip;
  } rows[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
      {"a link to a FIFO", [&fifo](const std::string& path) { ASSERT_EQ(symlink(fifo.c_str(), path.c_str()), 0); },
       false},
      {"a link to /dev/zero",
       [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, false},
      {"huge", [](const std::string& path) { WriteText(path, FormatCurveCache(Sample()) + std::string(1 << 20, '#')); },
       false},
      {"binary", [](const std::string& path) { WriteText(path, std::string("\x7f" "ELF\0\0\x01\xff", 8)); }, false},
      {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, false},
      {"unreadable (not checkable as root)",
       [](const std::string& path) {
         // The text is a good cache for the right key, so the missing read permission is the one
         // thing that can keep it from being served.
         WriteText(path, FormatCurveCache(Sample()));
         ASSERT_EQ(chmod(path.c_str(), 0), 0);
       },
       root},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.skip) {
      std::printf("skipped: %s (root reads any file)\n", row.what);
      continue;
    }
    // The file name is fixed, so each case gets a folder of its own. The index is raised here, and
    // the next line subtracts 1 to name the same folder: both say case0 for the first row.
    const std::string path = folder + "/case" + std::to_string(index++) + "/" + kCurveCacheFileName;
    ASSERT_EQ(mkdir((folder + "/case" + std::to_string(index - 1)).c_str(), 0700), 0);
    row.make(path);
    struct stat before {};
    // lstat looks at the link itself. With stat, a link to a FIFO would count as a FIFO, and its
    // replacement by some other FIFO could not be told from the link being left alone.
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    CacheRead read;
    ReturnsWithin(row.what, [&] { read = ReadCurveCache(path, Key(), platform::SystemFileOps()); });
    EXPECT_FALSE(read.cached.has_value());
    // Unlike a missing or stale cache, a hostile one has to be reported, with its path, so that
    // the user can find it.
    EXPECT_NE(read.message.find(path), std::string::npos) << read.message;
    EXPECT_EQ(read.message.find('\n'), std::string::npos) << "one line";
    // The huge, binary and unreadable rows end here. The FIFO, both links and the folder go on,
    // and for them the write has to fail within the time limit too.
    if (S_ISREG(before.st_mode)) continue;  // a regular file is ours to replace
    std::optional<std::string> written;
    ReturnsWithin(row.what, [&] { written = WriteCurveCache(path, Sample(), platform::SystemFileOps()); });
    EXPECT_TRUE(written.has_value()) << "never written through";
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    // The type bits alone are compared: a link must still be a link, not the regular file a rename
    // would have put in its place.
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "left as it was";
  }
}

TEST(CurveCacheFile, ReplacesADamagedCache) {
  ScratchFolder scratch("tardix-curve-cache");
  const std::string path = (scratch.path() / kCurveCacheFileName).string();
  // The version line is right and the text stops in the middle of the first key field, as after an
  // interrupted write.
  WriteText(path, "tardix calibrated speed cache 2\nprocessor: half a fi");
  EXPECT_FALSE(ReadCurveCache(path, Key(), platform::SystemFileOps()).cached.has_value());
  ASSERT_EQ(WriteCurveCache(path, Sample(), platform::SystemFileOps()), std::nullopt);
  EXPECT_TRUE(ReadCurveCache(path, Key(), platform::SystemFileOps()).cached.has_value());
}

// The clock belongs to the processor and kernel, whatever the scheduling
// the curves were measured with.
TEST(CurveCacheFile, KeepsTheClockForTheSameProcessorUnderAnyScheduling) {
  ScratchFolder scratch("tardix-curve-cache");
  const std::string path = (scratch.path() / kCurveCacheFileName).string();
  CachedCurves cached = Sample();
  cached.clock_mhz = 2994.87;
  ASSERT_EQ(WriteCurveCache(path, cached, platform::SystemFileOps()), std::nullopt);
  CurveCacheKey other_scheduling = Key();
  other_scheduling.scheduling = "the control thread and 2 load threads at normal scheduling";
  const CacheRead read = ReadCurveCache(path, other_scheduling, platform::SystemFileOps());
  // The scheduling differs, so the curves are stale, yet the clock is still handed out beside the
  // empty result. A caller must therefore not take missing curves to mean a missing clock.
  EXPECT_FALSE(read.cached.has_value());
  EXPECT_EQ(read.clock_mhz, 2994.87);
  // The kernel is part of what the clock is tied to, so here even the clock is withheld.
  CurveCacheKey other_kernel = Key();
  other_kernel.kernel_release = "6.1.0-20-amd64";
  EXPECT_EQ(ReadCurveCache(path, other_kernel, platform::SystemFileOps()).clock_mhz, std::nullopt);
}

// A cache file with a second name: writing replaces our name only, and
// the other keeps what it held.
TEST(CurveCacheFile, AHardLinkedCacheIsReplacedNotWrittenThrough) {
  ScratchFolder scratch("tardix-curve-cache");
  const std::string path = (scratch.path() / kCurveCacheFileName).string();
  const std::string other = (scratch.path() / "other-name").string();
  WriteText(path, "someone else's words\n");
  // Both names now lead to the same file on disk. Opening the path and writing into it would
  // change what the other name shows; putting a new file under the path does not.
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(WriteCurveCache(path, Sample(), platform::SystemFileOps()), std::nullopt);
  std::ifstream kept(other);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "someone else's words\n");
  EXPECT_TRUE(ReadCurveCache(path, Key(), platform::SystemFileOps()).cached.has_value());
}

}  // namespace
}  // namespace tardix
