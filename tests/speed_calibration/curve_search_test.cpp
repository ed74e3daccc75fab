// The calibration's search over model machines: smooth, noisy and
// non-monotonic curves, a machine too weak for the target, a target at the
// limit, a cancelled calibration.
#include "speed_calibration/curve_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/speed_calibration/model_machine.h"

namespace tardix {
namespace {

using testing_support::IdealSlowdown;
using testing_support::ModelMachine;
using testing_support::RecordingProgress;

// 950 000 of each 1 000 000 is left to realtime threads, which is the 5 % for normal programs that
// the expected reasons speak of.
constexpr RealtimeReserve kDebianReserve{950'000, 1'000'000};

TEST(SearchSlowdownCurves, FindsTheDutiesOfModelMachines) {
  const auto smooth = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
  // A curve that dips: rises, falls back a little between 0.55 and 0.7, rises again.
  const auto dipping = [](double duty, ProbeKind) {
    // The factor is smallest at duty 0.7, where it takes a quarter off. At 0.64 and 0.76 the
    // exponential is e^-1, or 0.37, so the factor is back at about 0.91, and further away it soon
    // approaches 1.
    return IdealSlowdown(duty) * (1 - 0.25 * std::exp(-std::pow((duty - 0.7) / 0.06, 2)));
  };
  // Normal scheduling: the load shares the processors, so a program keeps
  // what the load leaves plus part of its busy time; at most about 3×.
  const auto weak = [](double duty, ProbeKind) { return 1 / (1 - 0.676 * duty); };
  // The 10 % between the two kinds of probe is more than the tolerance of 5 % on the limit, so a
  // search that put one kind's results into the other's curve would fail.
  const auto every_stronger = [](double duty, ProbeKind kind) {
    return kind == ProbeKind::kEveryProcessor ? IdealSlowdown(duty) * 1.1 : IdealSlowdown(duty);
  };
  struct Row {
    const char* what;
    std::function<double(double, ProbeKind)> model;
    double noise;
    bool realtime;
    // No value asks for the whole range; a value asks for a bisection to that slow-down.
    std::optional<double> target;
    // -1 lets the calibration run to its end, and 0 cancels at the first opportunity.
    int cancel_after_polls;
    SearchOutcome::Kind kind;
    // Targets the finished curve has to reach, not what the search was told to look for. A
    // cancelled row has none, as it gives no curve.
    std::vector<double> checked_targets;  // each within `precision` on the model's true curve
    double precision;
    double limit;  // expected limit, within 5 %
    const char* reason_part;
  } rows[] = {
      {"smooth, whole range", smooth, 0, true, std::nullopt, -1, SearchOutcome::Kind::kMeasured,
       {1.5, 2, 3, 4, 6, 8, 10}, 0.03, IdealSlowdown(0.98), "the kernel keeps 5 % of each second"},
      {"noisy, whole range", smooth, 0.03, true, std::nullopt, -1, SearchOutcome::Kind::kMeasured,
       {1.5, 2, 3, 4, 6, 8, 10}, 0.08, IdealSlowdown(0.98), "the kernel keeps 5 %"},
      {"smooth, bisected to 4x", smooth, 0, true, 4.0, -1, SearchOutcome::Kind::kMeasured, {4}, 0.015,
       IdealSlowdown(0.98), "the kernel keeps 5 %"},
      {"noisy, bisected to 6x", smooth, 0.02, true, 6.0, -1, SearchOutcome::Kind::kMeasured, {6}, 0.05,
       IdealSlowdown(0.98), "the kernel keeps 5 %"},
      {"not monotonic, bisected into the dip", dipping, 0, true, 2.8, -1, SearchOutcome::Kind::kMeasured, {2.8},
       0.015, IdealSlowdown(0.98), "the kernel keeps 5 %"},
      {"not monotonic, whole range", dipping, 0, true, std::nullopt, -1, SearchOutcome::Kind::kMeasured,
       {1.5, 2, 6, 10}, 0.06, IdealSlowdown(0.98), "the kernel keeps 5 %"},
      {"every processor measured apart", every_stronger, 0, true, std::nullopt, -1,
       SearchOutcome::Kind::kMeasured, {2, 4, 8}, 0.03, IdealSlowdown(0.98), "the kernel keeps 5 %"},
      {"too weak for the target", weak, 0, false, 5.0, -1, SearchOutcome::Kind::kMeasured, {2}, 0.03,
       1 / (1 - 0.676 * 0.98), "without realtime priority"},
      // The limit as its message gives it (14.4×), asked for.
      {"a target at the limit", smooth, 0, true, std::floor(IdealSlowdown(0.98) * 10) / 10, -1,
       SearchOutcome::Kind::kMeasured, {std::floor(IdealSlowdown(0.98) * 10) / 10}, 0.015, IdealSlowdown(0.98),
       "the kernel keeps 5 %"},
      {"cancelled midway", smooth, 0, true, std::nullopt, 4, SearchOutcome::Kind::kCancelled, {}, 0, 0, ""},
      {"cancelled at once", smooth, 0, true, 4.0, 0, SearchOutcome::Kind::kCancelled, {}, 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets a new machine, so neither the model's clock nor a running load carries over
    // from the row before.
    ModelMachine machine;
    machine.slowdown = row.model;
    machine.noise = row.noise;
    machine.realtime = row.realtime;
    RecordingProgress progress;
    progress.cancel_after_polls = row.cancel_after_polls;
    SearchSettings settings;
    settings.target = row.target;
    settings.reserve = kDebianReserve;
    // Time is read from the model's clock, so the budget is checked in model seconds, however long
    // the test itself takes.
    const double began = machine.now;

    const SearchOutcome outcome = SearchSlowdownCurves(machine, settings, progress);

    EXPECT_EQ(outcome.kind, row.kind) << outcome.message;
    EXPECT_FALSE(machine.running) << "the load is stopped on return";
    EXPECT_LE(machine.now - began, settings.budget_seconds) << "within the time budget";
    for (std::size_t index = 1; index < progress.reported.size(); ++index) {
      EXPECT_GE(progress.reported[index], progress.reported[index - 1]) << "progress never goes back";
    }
    // A cancelled calibration has to say so in a message. The checks below need curves and a
    // complete progress, so they hold for a measured outcome only.
    if (row.kind != SearchOutcome::Kind::kMeasured) {
      EXPECT_FALSE(outcome.message.empty());
      continue;
    }
    ASSERT_FALSE(progress.reported.empty());
    EXPECT_EQ(progress.reported.back(), 1);
    const SlowdownCurve& curve = outcome.curves.one_thread;
    // With noise the limit cannot be exact: at 14.4 the tolerance of 5 % allows about 0.7 either
    // way.
    EXPECT_NEAR(curve.limit, row.limit, row.limit * 0.05);
    EXPECT_NE(curve.limit_reason.find(row.reason_part), std::string::npos) << curve.limit_reason;
    EXPECT_NE(LimitMessage(curve).find(curve.limit_reason), std::string::npos);
    ASSERT_FALSE(outcome.curves.every_processor.points.empty());
    for (std::size_t index = 1; index < curve.points.size(); ++index) {
      // The cache refuses duties that do not ascend, so a curve with two points at one duty could
      // be measured but not read back.
      EXPECT_LT(curve.points[index - 1].duty, curve.points[index].duty) << "duty strictly ascending";
    }
    for (const double target : row.checked_targets) {
      // The check goes there and back: the curve turns the target into a duty, and the model's
      // noise-free function tells what that duty really does. For a target of 10 at a precision of
      // 0.08 the true slow-down has to lie between 9.2 and 10.8.
      const std::optional<double> duty = DutyForSlowdown(curve, target);
      ASSERT_TRUE(duty.has_value()) << "target " << target;
      const double reached = row.model(*duty, ProbeKind::kOneThread);
      EXPECT_NEAR(reached / target, 1, row.precision) << "target " << target << " duty " << *duty;
    }
    // Among the measured rows this holds for the weak machine alone: 5 is above 2.96 * 1.05, or
    // 3.11. The curve must then give no duty instead of its strongest one. The target at the
    // limit, 14.4, stays below the margin and has to be reached.
    if (row.target && *row.target > row.limit * 1.05) {
      EXPECT_EQ(DutyForSlowdown(curve, *row.target), std::nullopt) << "beyond the limit";
    }
  }
}

TEST(SearchSlowdownCurves, EveryProcessorCurveFollowsItsOwnProbe) {
  ModelMachine machine;
  // A straight line for one kind of probe and another shape for the other: points taken from the
  // wrong probe would miss the line by far more than the tolerance allows.
  machine.slowdown = [](double duty, ProbeKind kind) {
    return kind == ProbeKind::kEveryProcessor ? 1 + 3 * duty : IdealSlowdown(duty);
  };
  RecordingProgress progress;
  SearchSettings settings;
  settings.reserve = kDebianReserve;
  const SearchOutcome outcome = SearchSlowdownCurves(machine, settings, progress);
  ASSERT_EQ(outcome.kind, SearchOutcome::Kind::kMeasured);
  for (const SlowdownCurve::Point& point : outcome.curves.every_processor.points) {
    // No noise is set, so each point has to be the probe's own result apart from rounding.
    // Smoothing or blending the curves would break this.
    EXPECT_NEAR(point.slowdown, 1 + 3 * point.duty, 1e-9) << point.duty;
  }
  // The line's value at the highest duty, 1 + 3 * 0.98, is 3.94.
  EXPECT_NEAR(outcome.curves.every_processor.limit, 1 + 3 * 0.98, 1e-9);
}

// A probe that cannot run, and one that runs but is given no processor
// time (other programs took every pause of the load), each alone and under
// the load, for the whole range and a bisection: the calibration fails
// saying which, and leaves the load stopped.
TEST(SearchSlowdownCurves, AProbeThatCannotRunOrIsGivenNoTimeFailsSayingWhich) {
  using Fault = ModelMachine::Fault;
  // The messages are compared whole further down, so a change of wording in the search has to be
  // made here too.
  const std::string cannot_run = "calibration failed: the load or the measuring program could not run";
  const std::string no_time =
      "calibration failed: the measuring program was given no processor time; other programs kept the processors "
      "busy";
  struct Row {
    Fault fault;
    // The fault sets in at this duty: 0 already hits the program measured alone, while 0.98 leaves
    // the search undisturbed until the strongest load.
    double from_duty;
    std::optional<double> target;
    // A reference to one of the two strings above, which therefore have to be declared before the
    // rows and outlive them.
    const std::string& message;
  } rows[] = {
      {Fault::kCannotRun, 0, std::nullopt, cannot_run}, {Fault::kCannotRun, 0.9, 3.0, cannot_run},
      {Fault::kNoTime, 0, 3.0, no_time},                {Fault::kNoTime, 0.98, std::nullopt, no_time},
      {Fault::kNoTime, 0.98, 100000.0, no_time},
  };
  for (const Row& row : rows) {
    // A target of 0 in the trace stands for the whole range, as the rows ask for no such target.
    SCOPED_TRACE(testing::Message() << "from duty " << row.from_duty << ", target " << row.target.value_or(0));
    ModelMachine machine;
    machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
    machine.fault = row.fault;
    machine.fault_from_duty = row.from_duty;
    RecordingProgress progress;
    SearchSettings settings;
    settings.target = row.target;
    settings.reserve = kDebianReserve;
    const SearchOutcome outcome = SearchSlowdownCurves(machine, settings, progress);
    EXPECT_EQ(outcome.kind, SearchOutcome::Kind::kFailed);
    EXPECT_EQ(outcome.message, row.message);
    // The load has to be stopped on the way out of a failure too, including one that strikes when
    // the load is already running.
    EXPECT_FALSE(machine.running);
  }
}

// Every disturbance a calibration meets on a real machine, at every stage
// of the whole range and of a bisection: in every outcome the calibration
// either measured the model's true curve or failed saying why and that
// nothing was cached, never a wrong curve.
TEST(SearchSlowdownCurves, ADisturbedCalibrationIsRefusedAndAQuietOneBelieved) {
  struct Row {
    const char* what;
    // Probes are counted from 1, and the rows rely on the search's order: the program alone, then
    // every processor alone, then the strongest duty. If the search changes that order, the rows
    // still run but no longer hit the stage they name. A stop at probe -1 is replaced below by the
    // number of the last probe.
    std::function<void(ModelMachine&)> disturb;
    // The figures follow from the disturbance: a speed of 0.8 is 20 % slower and 1.25 is 25 %
    // faster, while 1.07 is small enough to be believed. Likewise a stop of 0.03 s passes and one
    // of 0.10 s does not.
    const char* message_part;  // "" for a calibration that is believed
  } rows[] = {
      {"quiet", [](ModelMachine&) {}, ""},
      {"a stop shorter than the kernel's accounting lag",
       [](ModelMachine& m) { m.stop_at_probe = 6, m.stop_seconds = 0.03; }, ""},
      {"stopped while measuring alone",
       [](ModelMachine& m) { m.stop_at_probe = 1, m.stop_seconds = 0.15; }, "it was stopped for 0.15 s"},
      {"stopped while measuring every processor alone",
       [](ModelMachine& m) { m.stop_at_probe = 2, m.stop_seconds = 2; }, "it was stopped for 2.00 s"},
      {"stopped at the strongest duty", [](ModelMachine& m) { m.stop_at_probe = 3, m.stop_seconds = 0.5; },
       "it was stopped for 0.50 s"},
      {"stopped in the middle", [](ModelMachine& m) { m.stop_at_probe = 7, m.stop_seconds = 0.1; },
       "it was stopped for 0.10 s"},
      {"stopped while measuring alone again at the end",
       [](ModelMachine& m) { m.stop_at_probe = -1, m.stop_seconds = 1; }, "it was stopped for 1.00 s"},
      {"another load all along", [](ModelMachine& m) { m.other_load_at_probe = 1; },
       "another load ran meanwhile (tardix-run, process 4321)"},
      {"another load for a moment in the middle",
       [](ModelMachine& m) { m.other_load_at_probe = 5, m.other_load_probes = 2; },
       "another load ran meanwhile (tardix-run, process 4321)"},
      {"the processors slowed down meanwhile",
       [](ModelMachine& m) { m.speed_change_at_probe = 5, m.speed_change = 0.8; },
       "the processors ran 20 % slower at its end than at its start"},
      {"the processors sped up meanwhile",
       [](ModelMachine& m) { m.speed_change_at_probe = 4, m.speed_change = 1.25; },
       "the processors ran 25 % faster at its end than at its start"},
      {"a change of speed within the precision promised",
       [](ModelMachine& m) { m.speed_change_at_probe = 4, m.speed_change = 1.07; }, ""},
      {"a program faster under the load than alone",
       [](ModelMachine& m) { m.slowdown = [](double duty, ProbeKind) { return duty > 0.6 ? 0.5 : 1.0; }; },
       "what it measured cannot be right (a slow-down below 1)"},
  };
  for (const std::optional<double> target : {std::optional<double>{}, std::optional<double>{4.0}}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.what << (target ? ", bisected to 4x" : ", whole range"));
      ModelMachine machine;
      machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
      // This has to come after the model's curve is set, because the last row replaces that curve
      // with one of its own.
      row.disturb(machine);
      if (machine.stop_at_probe == -1) {
        // The closing probe alone is the last: count the probes of a quiet run.
        ModelMachine quiet;
        quiet.slowdown = machine.slowdown;
        RecordingProgress ignored;
        SearchSettings settings;
        settings.target = target;
        settings.reserve = kDebianReserve;
        SearchSlowdownCurves(quiet, settings, ignored);
        // As counting starts at 1, the total is also the number of the closing probe.
        machine.stop_at_probe = quiet.probes;
      }
      RecordingProgress progress;
      SearchSettings settings;
      settings.target = target;
      settings.reserve = kDebianReserve;
      const double began = machine.now;

      const SearchOutcome outcome = SearchSlowdownCurves(machine, settings, progress);

      EXPECT_FALSE(machine.running) << "the load is stopped on return";
      // The stop passes on the model's clock as well, and the search cannot plan for it, so its
      // length is allowed on top of the budget.
      EXPECT_LE(machine.now - began, settings.budget_seconds + machine.stop_seconds);
      if (*row.message_part != '\0') {
        EXPECT_EQ(outcome.kind, SearchOutcome::Kind::kFailed);
        EXPECT_TRUE(outcome.disturbed);
        // rfind with position 0 looks at the very start only, so this checks for a prefix.
        EXPECT_EQ(outcome.message.rfind("calibration failed: ", 0), 0u) << outcome.message;
        EXPECT_NE(outcome.message.find(row.message_part), std::string::npos) << outcome.message;
        // "; not cached" is 12 characters long, and it has to be the end of the message, after the
        // reason.
        EXPECT_EQ(outcome.message.substr(outcome.message.size() - 12), "; not cached") << outcome.message;
        continue;
      }
      ASSERT_EQ(outcome.kind, SearchOutcome::Kind::kMeasured) << outcome.message;
      const SlowdownCurve& curve = outcome.curves.one_thread;
      // A bisection to 4 has to give usable duties at half and at twice its target too. The 5 %
      // leaves room for what lies between measured points and for the change of speed that is let
      // pass.
      for (const double checked : {2.0, 4.0, 8.0}) {
        const std::optional<double> duty = DutyForSlowdown(curve, checked);
        ASSERT_TRUE(duty.has_value()) << checked;
        EXPECT_NEAR(IdealSlowdown(*duty) / checked, 1, 0.05) << "target " << checked;
      }
    }
  }
}

// A bisection spends the budget's rest on the range around its target,
// so that the targets near it need no calibration of their own.
TEST(SearchSlowdownCurves, ABisectionMeasuresTheRangeAroundItsTarget) {
  ModelMachine machine;
  machine.slowdown = [](double duty, ProbeKind) { return IdealSlowdown(duty); };
  RecordingProgress progress;
  SearchSettings settings;
  settings.target = 4.0;
  settings.reserve = kDebianReserve;
  const SearchOutcome outcome = SearchSlowdownCurves(machine, settings, progress);
  ASSERT_EQ(outcome.kind, SearchOutcome::Kind::kMeasured) << outcome.message;
  const SlowdownCurve& curve = outcome.curves.one_thread;
  // The duties are 1 - 1/s for slow-downs s of 3, 2 and 6, about 0.667, 0.5 and 0.833. For a
  // target of 4 that runs from half the target to one and a half times it.
  for (const double duty : {1 - 1 / 3.0, 0.5, 1 - 1 / 6.0}) {
    // The duties are compared for exact equality, so they are written here as 1 - 1 / s. An equal
    // fraction worked out another way, such as 2 / 3.0, may differ in the last bit and not be
    // found.
    const bool measured = std::any_of(curve.points.begin(), curve.points.end(),
                                      [duty](const SlowdownCurve::Point& point) { return point.duty == duty; });
    EXPECT_TRUE(measured) << "duty " << duty;
  }
  EXPECT_LE(machine.now - 100, settings.budget_seconds);
}

}  // namespace
}  // namespace tardix
