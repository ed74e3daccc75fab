// The cache or a fresh calibration: which is used for which request, what
// is written back, and the one-line message, over a model machine and a
// real scratch folder.
#include "speed_calibration/cached_calibration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <algorithm>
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

// Runs CurvesFromCacheOrMachine against a model machine and a real cache file, then checks three
// things that must agree: the outcome it returns, the probes the model counted and what
// ReadCurveCache finds at the path afterwards. Key gives the machine identity under which these
// tests write, ask and read back, so a cache with another identity has to be built on purpose.
// Cached builds file content that carries a marker, which tells curves taken from the file apart
// from curves just measured. Each test sets up the file and the model first, makes its request,
// and reads the file last.
CurveCacheKey Key() { return {"GenuineIntel 000906ea", "2", "6.1.0-18-amd64", "SCHED_FIFO 25", "950000", "1000000"}; }

// A cache whose one-thread curve is recognisably not the model's: the
// whole range, or points around a target of 4.
CachedCurves Cached(bool whole_range, CurveCacheKey key = Key(), bool load_realtime = true) {
  // Both settings of whole_range carry the same points, so rows that differ in this flag alone
  // show what the flag decides, not what the points do.
  CachedCurves cached;
  cached.key = std::move(key);
  cached.whole_range = whole_range;
  cached.load_realtime = load_realtime;
  for (SlowdownCurve* curve : {&cached.curves.one_thread, &cached.curves.every_processor}) {
    // The gaps matter to the table below: 4.02 lies next to the point at 4.0, while 3.5 falls
    // between 3.25 and 4.0, and 5.5 between 4.0 and 7.5.
    curve->points = {{0, 1}, {0.5, 3.25}, {0.6, 4.0}, {0.9, 7.5}};
    // Equals the slowdown of the last point, so the row with target 9.0 asks for more than this
    // curve reached.
    curve->limit = 7.5;
    // The marker: the table test compares limit_reason with this word to learn whether the
    // returned curves came from the file.
    curve->limit_reason = "cached";
  }
  return cached;
}

// Each row prepares one state of the cache path, makes one request and checks the result against
// the file left behind. Rows that differ in one input sit together: target 4.02 is served from a
// cache measured around targets, 5.5 from the same cache is measured anew, and 9.0, past its limit
// of 7.5, is served again.
TEST(CurvesFromCacheOrMachine, UsesTheCacheOnlyWhenItServesTheRequest) {
  // What stands at the cache path before the call. kNothing leaves the path empty but still passes
  // it on, while kNone passes no path at all.
  enum class Place { kNothing, kCache, kText, kFifo, kNone };
  struct Row {
    const char* what;
    Place place;
    // Set in the kCache rows, the ones where it is dereferenced.
    std::optional<CachedCurves> cache;
    const char* text;
    CurveRequest request;
    // Handed to the progress object: 3 in the cancelled row, -1 in the rows that run to their end.
    int cancel_after_polls;
    CurveOutcome::Kind kind;
    bool cache_after;  // the file then holds the outcome's curves
    // Compared only when the file reads back and the outcome has curves, so the false in the FIFO,
    // cancelled and no-place rows checks nothing.
    bool whole_after;  // ... measured over the whole range
    const char* message_part;  // "" for no message
  } rows[] = {
      {"no cache yet", Place::kNothing, {}, "", {}, -1, CurveOutcome::Kind::kMeasured, true, true, ""},
      {"a fitting cache", Place::kCache, Cached(true), "", {}, -1, CurveOutcome::Kind::kFromCache, true, true, ""},
      {"a fitting cache serves a target too", Place::kCache, Cached(true), "", {false, "", 4.5}, -1,
       CurveOutcome::Kind::kFromCache, true, true, ""},
      {"without realtime, the whole range serves the window", Place::kCache, Cached(true, Key(), false), "", {}, -1,
       CurveOutcome::Kind::kFromCache, true, true, ""},
      {"without realtime, the whole range serves a measured point", Place::kCache, Cached(true, Key(), false), "",
       {false, "", 4.02}, -1, CurveOutcome::Kind::kFromCache, true, true, ""},
      {"without realtime, a target between points is measured", Place::kCache, Cached(true, Key(), false), "",
       {false, "", 3.5}, -1, CurveOutcome::Kind::kMeasured, true, false, ""},
      {"a refresh measures again", Place::kCache, Cached(true), "", {true, "", std::nullopt}, -1,
       CurveOutcome::Kind::kMeasured, true, true, ""},
      {"another machine's cache", Place::kCache, Cached(true, {"AuthenticAMD", "2", "6.1.0-18-amd64",
       "SCHED_FIFO 25", "950000", "1000000"}), "", {}, -1, CurveOutcome::Kind::kMeasured, true, true, ""},
      {"measured around this target", Place::kCache, Cached(false), "", {false, "", 4.02}, -1,
       CurveOutcome::Kind::kFromCache, true, false, ""},
      {"a target beyond the measured limit", Place::kCache, Cached(false), "", {false, "", 9.0}, -1,
       CurveOutcome::Kind::kFromCache, true, false, ""},
      {"a target between points far apart", Place::kCache, Cached(false), "", {false, "", 5.5}, -1,
       CurveOutcome::Kind::kMeasured, true, false, ""},
      {"measured around targets, but the whole range asked", Place::kCache, Cached(false), "", {}, -1,
       CurveOutcome::Kind::kMeasured, true, true, ""},
      {"a damaged cache", Place::kText, {}, "tardix calibrated speed cache 2\nproc", {}, -1,
       CurveOutcome::Kind::kMeasured, true, true, "is damaged or from another version; calibrating again"},
      {"a FIFO in its place", Place::kFifo, {}, "", {}, -1, CurveOutcome::Kind::kMeasured, false, false,
       "could not be read (not a regular file, too large or no permission); calibrating again; the calibration "
       "could not be saved"},
      {"cancelled", Place::kNothing, {}, "", {}, 3, CurveOutcome::Kind::kCancelled, false, false,
       "calibration cancelled"},
      {"no place for a cache", Place::kNone, {}, "", {}, -1, CurveOutcome::Kind::kMeasured, false, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchFolder scratch("tardix-cached-calibration");
    const std::string path = (scratch.path() / "tardix" / kCurveCacheFileName).string();
    // Neither an ofstream nor mkfifo creates parent folders, so the folder has to exist before the
    // text and FIFO rows can place their file.
    ASSERT_EQ(mkdir((scratch.path() / "tardix").c_str(), 0700), 0);
    if (row.place == Place::kCache) {
      ASSERT_EQ(WriteCurveCache(path, *row.cache, platform::SystemFileOps()), std::nullopt);
    } else if (row.place == Place::kText) {
      // The stream is a temporary: it closes at the end of this statement, so the text is in the
      // file before the call reads it.
      std::ofstream(path) << row.text;
    } else if (row.place == Place::kFifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    // With kNone the function gets no path, yet the test still reads `path` below, which shows
    // that nothing was written there.
    const CalibrationPlace place{Key(), row.place == Place::kNone ? std::nullopt : std::optional<std::string>(path)};
    ModelMachine machine;
    // The probe kind is ignored, so one-thread and every-processor probes follow the same
    // slowdown.
    machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
    RecordingProgress progress;
    progress.cancel_after_polls = row.cancel_after_polls;

    CurveOutcome outcome;
    // Opening a FIFO for reading blocks until a writer comes, and here none does; the guard turns
    // such a wait into a failure named after the row.
    testing_support::ReturnsWithin(row.what, [&] {
      outcome = CurvesFromCacheOrMachine(machine, place, row.request, progress, platform::SystemFileOps());
    });

    EXPECT_EQ(outcome.kind, row.kind) << outcome.message;
    // Holds for the cancelled row too: leaving a calibration early must still stop the machine.
    EXPECT_FALSE(machine.running);
    if (*row.message_part == '\0') {
      EXPECT_EQ(outcome.message, "");
    } else {
      EXPECT_NE(outcome.message.find(row.message_part), std::string::npos) << outcome.message;
    }
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
    const bool from_cache = row.kind == CurveOutcome::Kind::kFromCache;
    // Works in both directions: a served request makes no probe, and any other outcome,
    // cancellation included, has made at least one.
    EXPECT_EQ(machine.probes == 0, from_cache) << "measured exactly when the cache did not serve";
    if (row.kind == CurveOutcome::Kind::kCancelled || row.kind == CurveOutcome::Kind::kFailed) {
      EXPECT_FALSE(outcome.curves.has_value());
    } else {
      // An ASSERT, since the next line dereferences the curves.
      ASSERT_TRUE(outcome.curves.has_value());
      EXPECT_EQ(outcome.curves->one_thread.limit_reason == "cached", from_cache);
    }
    // Read with Key() whatever key the row wrote, so the row with another machine's cache passes
    // only if the new calibration replaced that file.
    const CacheRead after = ReadCurveCache(path, Key(), platform::SystemFileOps());
    EXPECT_EQ(after.cached.has_value(), row.cache_after);
    if (after.cached && outcome.curves) {
      EXPECT_EQ(after.cached->curves.one_thread.points.size(), outcome.curves->one_thread.points.size());
      // The flag follows the last measurement: the row with target 3.5 starts from a whole-range
      // cache and ends with false, and the row that asks for the whole range over a partial cache
      // ends with true.
      EXPECT_EQ(after.cached->whole_range, row.whole_after) << "what was measured";
    }
  }
}

// tardix-run --slower 4, then 3, then 4 again, then 2.5 and 6: one
// calibration serves them all, and each later run starts from the cache.
TEST(CurvesFromCacheOrMachine, AlternatingTargetsCalibrateOnce) {
  ScratchFolder scratch("tardix-cached-calibration");
  // The "tardix" folder is not created here, unlike in the table test; a single calibration is
  // possible only if the first write creates it.
  const CalibrationPlace place{Key(), (scratch.path() / "tardix" / kCurveCacheFileName).string()};
  ModelMachine machine;
  machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
  RecordingProgress progress;
  int calibrations = 0;
  for (const double target : {4.0, 3.0, 4.0, 2.5, 6.0, 1.3}) {
    SCOPED_TRACE(target);
    CurveRequest request;
    request.target = target;
    // The machine is shared by all the targets and its probe count keeps growing, so a calibration
    // shows as a change across one call.
    const int probes_before = machine.probes;
    const CurveOutcome outcome = CurvesFromCacheOrMachine(machine, place, request, progress, platform::SystemFileOps());
    ASSERT_TRUE(outcome.curves.has_value()) << outcome.message;
    if (machine.probes != probes_before) ++calibrations;
    const std::optional<double> duty = DutyForSlowdown(outcome.curves->one_thread, target);
    ASSERT_TRUE(duty.has_value());
    // Five percent either way: for target 4 the duty found must give a model slowdown between 3.8
    // and 4.2.
    EXPECT_NEAR(IdealSlowdown(*duty) / target, 1, 0.05) << "the cached curve still hits the target";
  }
  EXPECT_EQ(calibrations, 1);
}

// A later calibration adds to a cache measured around other targets
// instead of throwing its points away; a refresh starts afresh.
TEST(CurvesFromCacheOrMachine, ACalibrationAddsToTheCacheUnlessARefreshIsAsked) {
  for (const bool refresh : {false, true}) {
    SCOPED_TRACE(refresh ? "refresh" : "added");
    ScratchFolder scratch("tardix-cached-calibration");
    const std::string path = (scratch.path() / kCurveCacheFileName).string();
    CachedCurves old = Cached(false);
    // Duty 0.123 is the point to look for afterwards. Target 5.5 falls in the wide gap between
    // 1.14 and 14.49, so this cache cannot serve it and a measurement follows even without a
    // refresh.
    old.curves.one_thread.points = {{0, 1}, {0.123, 1.14}, {0.98, 14.49}};
    old.curves.one_thread.limit = 14.49;
    old.clock_mhz = 2994.87;
    ASSERT_EQ(WriteCurveCache(path, old, platform::SystemFileOps()), std::nullopt);
    ModelMachine machine;
    machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
    RecordingProgress progress;
    CurveRequest request;
    request.refresh = refresh;
    request.target = 5.5;
    const CurveOutcome outcome =
        CurvesFromCacheOrMachine(machine, CalibrationPlace{Key(), path}, request, progress, platform::SystemFileOps());
    ASSERT_EQ(outcome.kind, CurveOutcome::Kind::kMeasured) << outcome.message;
    const CacheRead after = ReadCurveCache(path, Key(), platform::SystemFileOps());
    ASSERT_TRUE(after.cached.has_value());
    const auto& points = after.cached->curves.one_thread.points;
    // Exact comparison of doubles: a kept point must come through writing, reading and merging
    // with its duty unchanged.
    const bool old_point_kept = std::any_of(points.begin(), points.end(), [](const SlowdownCurve::Point& point) {
      return point.duty == 0.123;
    });
    EXPECT_EQ(old_point_kept, !refresh);
    // The request carries no clock, so this value can come only from the old file, and it must
    // outlast a refresh that drops the old points.
    EXPECT_EQ(after.cached->clock_mhz, 2994.87) << "the clock stays with the machine";
  }
}

// In every outcome of a disturbed calibration nothing is cached; a run
// with a target measures once more and keeps the second calibration
// when that one is quiet; the window's calibration says what went wrong.
TEST(CurvesFromCacheOrMachine, ADisturbedCalibrationIsNeverCached) {
  // With target 4, one stop at the fourth probe spoils the first calibration and leaves the second
  // quiet, so the run ends measured. A load from the first probe on spoils both. Without a target
  // the first disturbance is final.
  struct Row {
    const char* what;
    std::optional<double> target;
    std::function<void(ModelMachine&)> disturb;
    CurveOutcome::Kind kind;
    const char* message_part;
  } rows[] = {
      {"a run stopped once", 4.0, [](ModelMachine& m) { m.stop_at_probe = 4, m.stop_seconds = 0.5; },
       CurveOutcome::Kind::kMeasured, "it was stopped for 0.50 s while it measured (Ctrl+Z, a signal or a debugger); "
                                      "not cached; measuring again"},
      {"a run beside another load all along", 4.0, [](ModelMachine& m) { m.other_load_at_probe = 1; },
       CurveOutcome::Kind::kFailed, "another load ran meanwhile (tardix-run, process 4321); not cached"},
      {"the window's calibration stopped once", std::nullopt,
       [](ModelMachine& m) { m.stop_at_probe = 4, m.stop_seconds = 0.5; }, CurveOutcome::Kind::kFailed,
       "calibration failed: it was stopped for 0.50 s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchFolder scratch("tardix-cached-calibration");
    const std::string path = (scratch.path() / kCurveCacheFileName).string();
    ModelMachine machine;
    machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
    row.disturb(machine);
    RecordingProgress progress;
    CurveRequest request;
    request.target = row.target;
    const CurveOutcome outcome =
        CurvesFromCacheOrMachine(machine, CalibrationPlace{Key(), path}, request, progress, platform::SystemFileOps());
    EXPECT_EQ(outcome.kind, row.kind);
    EXPECT_NE(outcome.message.find(row.message_part), std::string::npos) << outcome.message;
    const CacheRead after = ReadCurveCache(path, Key(), platform::SystemFileOps());
    // The file and the returned curves go together: a failed calibration leaves neither.
    EXPECT_EQ(after.cached.has_value(), row.kind == CurveOutcome::Kind::kMeasured);
    EXPECT_EQ(outcome.curves.has_value(), row.kind == CurveOutcome::Kind::kMeasured);
    if (outcome.curves) {
      // The fixed 4.0 fits because the one row that returns curves has that target.
      const std::optional<double> duty = DutyForSlowdown(outcome.curves->one_thread, 4.0);
      ASSERT_TRUE(duty.has_value());
      EXPECT_NEAR(IdealSlowdown(*duty) / 4, 1, 0.05);
    }
  }
}

// --speed measures the clock once: a run that measured it keeps it in a
// cache that served it without one.
TEST(CurvesFromCacheOrMachine, AClockMeasuredForARunIsKeptWithTheCurves) {
  ScratchFolder scratch("tardix-cached-calibration");
  const std::string path = (scratch.path() / kCurveCacheFileName).string();
  // Cached sets no clock, so the file starts without one.
  ASSERT_EQ(WriteCurveCache(path, Cached(true), platform::SystemFileOps()), std::nullopt);
  ModelMachine machine;
  machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
  RecordingProgress progress;
  CurveRequest request;
  request.target = 4.0;
  request.clock_mhz = 2994.87;
  const CurveOutcome outcome =
      CurvesFromCacheOrMachine(machine, CalibrationPlace{Key(), path}, request, progress, platform::SystemFileOps());
  EXPECT_EQ(outcome.kind, CurveOutcome::Kind::kFromCache);
  // The cache served the request, so no calibration wrote this: the clock must be added to the
  // file even when the curves are only read.
  EXPECT_EQ(ReadCurveCache(path, Key(), platform::SystemFileOps()).clock_mhz, 2994.87);
}

}  // namespace
}  // namespace tardix
