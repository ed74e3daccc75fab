// The cache or a fresh calibration: which is used for which request, what
// is written back, and the one-line message, over a model machine and a
// real scratch folder.
#include "speed_calibration/cached_calibration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "platform/file_ops.h"
#include "speed_calibration/curve_cache_file.h"
#include "tests/speed_calibration/model_machine.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scratch_folder.h"

namespace tardix {
namespace {

using testing_support::IdealSlowdown;
using testing_support::ModelMachine;
using testing_support::RecordingProgress;
using testing_support::ScratchFolder;

CurveCacheKey Key() { return {"GenuineIntel 000906ea", "2", "6.1.0-18-amd64", "SCHED_FIFO 25", "950000", "1000000"}; }

// A cache whose one-thread curve is recognisably not the model's.
CachedCurves Cached(std::optional<double> around, CurveCacheKey key = Key()) {
  CachedCurves cached;
  cached.key = std::move(key);
  cached.around = around;
  for (SlowdownCurve* curve : {&cached.curves.one_thread, &cached.curves.every_processor}) {
    curve->points = {{0, 1}, {0.5, 3.25}, {0.9, 7.5}};
    curve->limit = 7.5;
    curve->limit_reason = "cached";
  }
  return cached;
}

TEST(CurvesFromCacheOrMachine, UsesTheCacheOnlyWhenItServesTheRequest) {
  enum class Place { kNothing, kCache, kText, kFifo, kNone };
  struct Row {
    const char* what;
    Place place;
    std::optional<CachedCurves> cache;
    const char* text;
    CurveRequest request;
    int cancel_after_polls;
    CurveOutcome::Kind kind;
    bool cache_after;  // the file then holds the outcome's curves
    const char* message_part;  // "" for no message
  } rows[] = {
      {"no cache yet", Place::kNothing, {}, "", {}, -1, CurveOutcome::Kind::kMeasured, true, ""},
      {"a fitting cache", Place::kCache, Cached(std::nullopt), "", {}, -1, CurveOutcome::Kind::kFromCache, true, ""},
      {"a fitting cache serves a target too", Place::kCache, Cached(std::nullopt), "", {false, "", 4.0}, -1,
       CurveOutcome::Kind::kFromCache, true, ""},
      {"a refresh measures again", Place::kCache, Cached(std::nullopt), "", {true, "", std::nullopt}, -1,
       CurveOutcome::Kind::kMeasured, true, ""},
      {"another machine's cache", Place::kCache, Cached(std::nullopt, {"AuthenticAMD", "2", "6.1.0-18-amd64",
       "SCHED_FIFO 25", "950000", "1000000"}), "", {}, -1, CurveOutcome::Kind::kMeasured, true, ""},
      {"bisected to this target", Place::kCache, Cached(4.0), "", {false, "", 4.02}, -1,
       CurveOutcome::Kind::kFromCache, true, ""},
      {"bisected to another target", Place::kCache, Cached(3.0), "", {false, "", 4.0}, -1,
       CurveOutcome::Kind::kMeasured, true, ""},
      {"bisected, but the whole range asked", Place::kCache, Cached(3.0), "", {}, -1,
       CurveOutcome::Kind::kMeasured, true, ""},
      {"a damaged cache", Place::kText, {}, "tardix calibrated speed cache 1\nproc", {}, -1,
       CurveOutcome::Kind::kMeasured, true, "is damaged or from another version; calibrating again"},
      {"a FIFO in its place", Place::kFifo, {}, "", {}, -1, CurveOutcome::Kind::kMeasured, false,
       "could not be read (not a regular file, too large or no permission); calibrating again; the calibration "
       "could not be saved"},
      {"cancelled", Place::kNothing, {}, "", {}, 3, CurveOutcome::Kind::kCancelled, false, "calibration cancelled"},
      {"no place for a cache", Place::kNone, {}, "", {}, -1, CurveOutcome::Kind::kMeasured, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchFolder scratch("tardix-cached-calibration");
    const std::string path = (scratch.path() / "tardix" / kCurveCacheFileName).string();
    ASSERT_EQ(mkdir((scratch.path() / "tardix").c_str(), 0700), 0);
    if (row.place == Place::kCache) {
      ASSERT_EQ(WriteCurveCache(path, *row.cache, platform::SystemFileOps()), std::nullopt);
    } else if (row.place == Place::kText) {
      std::ofstream(path) << row.text;
    } else if (row.place == Place::kFifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    const CalibrationPlace place{Key(), row.place == Place::kNone ? std::nullopt : std::optional<std::string>(path)};
    ModelMachine machine;
    machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
    RecordingProgress progress;
    progress.cancel_after_polls = row.cancel_after_polls;

    CurveOutcome outcome;
    testing_support::ReturnsWithin(row.what, [&] {
      outcome = CurvesFromCacheOrMachine(machine, place, row.request, progress, platform::SystemFileOps());
    });

    EXPECT_EQ(outcome.kind, row.kind) << outcome.message;
    EXPECT_FALSE(machine.running);
    if (*row.message_part == '\0') {
      EXPECT_EQ(outcome.message, "");
    } else {
      EXPECT_NE(outcome.message.find(row.message_part), std::string::npos) << outcome.message;
    }
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
    const bool from_cache = row.kind == CurveOutcome::Kind::kFromCache;
    EXPECT_EQ(machine.probes == 0, from_cache) << "measured exactly when the cache did not serve";
    if (row.kind == CurveOutcome::Kind::kCancelled || row.kind == CurveOutcome::Kind::kFailed) {
      EXPECT_FALSE(outcome.curves.has_value());
    } else {
      ASSERT_TRUE(outcome.curves.has_value());
      EXPECT_EQ(outcome.curves->one_thread.limit_reason == "cached", from_cache);
    }
    const CacheRead after = ReadCurveCache(path, Key(), platform::SystemFileOps());
    EXPECT_EQ(after.curves.has_value(), row.cache_after);
    if (after.curves && outcome.curves) {
      EXPECT_EQ(after.curves->one_thread.points.size(), outcome.curves->one_thread.points.size());
      EXPECT_EQ(after.around, from_cache ? row.cache->around : row.request.target) << "what was measured";
    }
  }
}

TEST(CurvesFromCacheOrMachine, ABisectedCacheServesItsTargetOnly) {
  EXPECT_TRUE(CacheServes(std::nullopt, std::nullopt));
  EXPECT_TRUE(CacheServes(std::nullopt, 7.0));
  EXPECT_TRUE(CacheServes(4.0, 4.03));
  EXPECT_FALSE(CacheServes(4.0, 4.1));
  EXPECT_FALSE(CacheServes(4.0, std::nullopt));
}

}  // namespace
}  // namespace tardix
