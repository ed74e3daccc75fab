// Measuring the slow-down curves: the whole range at fixed duties, or a
// bisection to one target and then the range around it; and the checks
// that a disturbed measurement is not believed.
#include "speed_calibration/curve_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "speed_calibration/curve_cache_format.h"
#include "speed_calibration/curve_plausibility.h"

namespace tardix {
namespace {

// The duties measured for the whole range, besides 0 and the highest: the
// ideal duties of 1.5×, 2×, 3×, 4×, 6×, 8×, 10×, 15× and 20× (1 - 1 / s),
// so that the bench's targets fall on or near measured points.
constexpr double kRangeDuties[] = {1 - 1 / 1.5, 0.5, 1 - 1 / 3.0, 0.75, 1 - 1 / 6.0,
                                   0.875, 0.9, 1 - 1 / 15.0, 0.95};

// A range duty this close to a measured one adds nothing after a bisection.
constexpr double kNearDuty = 0.02;

// A bisection step stays this share of the interval away from its ends,
// so the interval shrinks even when the interpolation is poor.
constexpr double kStepMargin = 0.1;

std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", share * 100);
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

class Search {
 public:
  Search(CalibrationMachine& machine, const SearchSettings& settings, CalibrationProgress& progress)
      : machine_(machine), settings_(settings), progress_(progress), began_(machine.Now()) {}

  SearchOutcome Run() {
    machine_.NoteOtherLoads();
    SearchOutcome outcome = settings_.target ? Bisect() : WholeRange();
    if (outcome.kind == SearchOutcome::Kind::kMeasured) outcome = Checked();
    machine_.StopLoad();
    if (outcome.kind != SearchOutcome::Kind::kMeasured) return outcome;
    progress_.Report(1, "done");
    return outcome;
  }

 private:
  enum class Step { kDone, kCancelled, kFailed, kNoTime, kStopped, kOutOfTime };

  // What a measurement costs on the budget.
  double MeasurementSeconds() const { return settings_.probe_seconds + settings_.overhead_seconds; }

  SearchOutcome WholeRange() {
    std::vector<double> duties = {settings_.highest_duty};
    for (const double duty : kRangeDuties) {
      if (duty < settings_.highest_duty) duties.push_back(duty);
    }
    planned_ = 2 * (duties.size() + 1) + 1;
    if (const auto ended = MeasureAlone()) return *ended;
    for (const double duty : duties) {
      for (const ProbeKind kind : {ProbeKind::kOneThread, ProbeKind::kEveryProcessor}) {
        const Step step = Measure(duty, kind, MeasurementSeconds());
        if (step == Step::kOutOfTime) return Measured();
        if (step != Step::kDone) return Ended(step);
      }
    }
    return Measured();
  }

  SearchOutcome Bisect() {
    const double target = *settings_.target;
    // Alone, the highest duty, bisection steps, the final duty for the
    // other kind, the range around, alone again: a plan for the progress
    // bar, not a promise.
    planned_ = 2 + 2 + 8 + 1 + 6 + 1;
    if (const auto ended = MeasureAlone()) return *ended;
    for (const ProbeKind kind : {ProbeKind::kOneThread, ProbeKind::kEveryProcessor}) {
      const Step step = Measure(settings_.highest_duty, kind, MeasurementSeconds());
      if (step == Step::kOutOfTime) return Measured();
      if (step != Step::kDone) return Ended(step);
    }
    SlowdownCurve::Point low{0, 1};
    SlowdownCurve::Point high = one_thread_.back();
    // Beyond the limit, or nothing to find: the limit is known.
    if (high.slowdown < target || target <= 1) return Measured();
    double chosen = high.duty;
    // Room for the final measurement of the other kind and the closing
    // one alone.
    const double keep_seconds = 2 * MeasurementSeconds();
    while (true) {
      const double duty = NextDuty(low, high, target);
      const Step step = Measure(duty, ProbeKind::kOneThread, keep_seconds);
      if (step == Step::kOutOfTime) break;
      if (step != Step::kDone) return Ended(step);
      const SlowdownCurve::Point point = one_thread_.back();
      if (point.slowdown < target) {
        low = point;
      } else {
        high = point;
      }
      chosen = std::abs(point.slowdown / target - 1) <= settings_.tolerance ? point.duty : high.duty;
      if (std::abs(point.slowdown / target - 1) <= settings_.tolerance) break;
      if (high.duty - low.duty < 0.001) break;
    }
    const Step step = Measure(chosen, ProbeKind::kEveryProcessor, MeasurementSeconds());
    if (step == Step::kOutOfTime) return Measured();
    if (step != Step::kDone) return Ended(step);
    return AroundTheTarget(chosen);
  }

  // The budget's rest for the one-thread probe at the range's duties,
  // nearest the chosen one first, so that later targets nearby are served
  // from the same calibration.
  SearchOutcome AroundTheTarget(double chosen) {
    std::vector<double> duties;
    for (const double duty : kRangeDuties) {
      if (duty >= settings_.highest_duty) continue;
      const bool near = std::any_of(one_thread_.begin(), one_thread_.end(), [duty](const SlowdownCurve::Point& point) {
        return std::abs(point.duty - duty) < kNearDuty;
      });
      if (!near) duties.push_back(duty);
    }
    std::stable_sort(duties.begin(), duties.end(),
                     [chosen](double a, double b) { return std::abs(a - chosen) < std::abs(b - chosen); });
    for (const double duty : duties) {
      const Step step = Measure(duty, ProbeKind::kOneThread, MeasurementSeconds());
      if (step == Step::kOutOfTime) break;
      if (step != Step::kDone) return Ended(step);
    }
    return Measured();
  }

  // Interpolates where the share kept (1 / slow-down), nearly linear in the
  // duty, reaches the target's, kept inside the interval's margins.
  double NextDuty(const SlowdownCurve::Point& low, const SlowdownCurve::Point& high, double target) const {
    const double low_kept = 1 / low.slowdown;
    const double high_kept = 1 / high.slowdown;
    double share = 0.5;
    if (low_kept > high_kept) share = (low_kept - 1 / target) / (low_kept - high_kept);
    share = std::clamp(share, kStepMargin, 1 - kStepMargin);
    return low.duty + share * (high.duty - low.duty);
  }

  std::optional<SearchOutcome> MeasureAlone() {
    for (const ProbeKind kind : {ProbeKind::kOneThread, ProbeKind::kEveryProcessor}) {
      const std::optional<double> rate = ProbeAlone(kind);
      if (!rate) return Ended(last_failure_);
      (kind == ProbeKind::kOneThread ? alone_one_ : alone_every_) = *rate;
    }
    one_thread_.push_back({0, 1});
    every_processor_.push_back({0, 1});
    return std::nullopt;
  }

  // The probe with the load stopped; nothing on failure (last_failure_).
  std::optional<double> ProbeAlone(ProbeKind kind) {
    if (progress_.CancelRequested()) {
      last_failure_ = Step::kCancelled;
      return std::nullopt;
    }
    Report("measuring the processors alone");
    machine_.StopLoad();
    const ProbeReading reading = machine_.Probe(kind, settings_.probe_seconds);
    ++done_;
    if (const Step failed = Failure(reading); failed != Step::kDone) {
      last_failure_ = failed;
      return std::nullopt;
    }
    return *reading.rate;
  }

  Step Measure(double duty, ProbeKind kind, double keep_seconds) {
    if (progress_.CancelRequested()) return Step::kCancelled;
    const double spent = machine_.Now() - began_;
    if (spent + MeasurementSeconds() + keep_seconds > settings_.budget_seconds) return Step::kOutOfTime;
    char text[64];
    std::snprintf(text, sizeof text, "measuring with the load at %.0f %%", duty * 100);
    Report(text);
    if (!machine_.RunLoad(duty)) return Step::kFailed;
    const ProbeReading reading = machine_.Probe(kind, settings_.probe_seconds);
    ++done_;
    if (const Step failed = Failure(reading); failed != Step::kDone) return failed;
    const double alone = kind == ProbeKind::kOneThread ? alone_one_ : alone_every_;
    double slowdown = alone / *reading.rate;
    // A light load measured a little under 1 is noise; far under 1 is
    // left for the plausibility check to refuse.
    if (slowdown < 1 && slowdown >= 1 - kCurveNoise) slowdown = 1;
    (kind == ProbeKind::kOneThread ? one_thread_ : every_processor_).push_back({duty, slowdown});
    return Step::kDone;
  }

  // A probe that did not run fails the calibration; so does one that ran
  // without completing any work (other programs took every pause the load
  // left) and one that was stopped while it measured.
  Step Failure(const ProbeReading& reading) {
    if (!reading.rate) return Step::kFailed;
    if (!(*reading.rate > 0)) return Step::kNoTime;
    if (reading.stopped_seconds > settings_.longest_stop_seconds) {
      stopped_seconds_ = reading.stopped_seconds;
      return Step::kStopped;
    }
    return Step::kDone;
  }

  // The curves of what was measured, once the probe alone again, the
  // other programs' loads and the curves' shapes say nothing disturbed it.
  SearchOutcome Checked() {
    const std::optional<double> again = ProbeAlone(ProbeKind::kOneThread);
    if (!again) return Ended(last_failure_);
    if (const std::optional<std::string> other = machine_.OtherLoadSinceNoted()) {
      return Disturbed("another load ran meanwhile (" + *other + ")");
    }
    const double change = *again / alone_one_ - 1;
    if (std::abs(change) > settings_.alone_agreement) {
      return Disturbed("the processors ran " + Percent(std::abs(change)) + " % " +
                       (change > 0 ? "faster" : "slower") + " at its end than at its start");
    }
    // The mean of both alone measurements is the one-thread curve's base.
    const double rebased = (1 + *again / alone_one_) / 2;
    for (SlowdownCurve::Point& point : one_thread_) {
      if (point.duty > 0) point.slowdown = std::max(1.0, point.slowdown * rebased);
    }
    SearchOutcome outcome = Measured();
    outcome.curves.one_thread.points = Sorted(one_thread_);
    outcome.curves.every_processor.points = Sorted(every_processor_);
    const bool realtime = machine_.LoadRanRealtime();
    outcome.load_realtime = realtime;
    SetLimit(outcome.curves.one_thread, realtime, settings_.reserve, settings_.highest_duty);
    SetLimit(outcome.curves.every_processor, realtime, settings_.reserve, settings_.highest_duty);
    for (const SlowdownCurve* curve : {&outcome.curves.one_thread, &outcome.curves.every_processor}) {
      const CurveRoom room{settings_.highest_duty, ReservedShare(settings_.reserve), kMostCachedPoints};
      if (const auto wrong = ImplausibleCurve(*curve, room)) {
        return Disturbed("what it measured cannot be right (" + *wrong + ")");
      }
    }
    return outcome;
  }

  void Report(const char* step) {
    progress_.Report(std::min(0.99, static_cast<double>(done_) / static_cast<double>(std::max<std::size_t>(planned_, 1))),
                     step);
  }

  SearchOutcome Measured() const {
    SearchOutcome outcome;
    outcome.kind = SearchOutcome::Kind::kMeasured;
    return outcome;
  }

  static SearchOutcome Disturbed(const std::string& why) {
    SearchOutcome outcome;
    outcome.kind = SearchOutcome::Kind::kFailed;
    outcome.disturbed = true;
    outcome.message = "calibration failed: " + why + "; not cached";
    return outcome;
  }

  SearchOutcome Ended(Step step) const {
    SearchOutcome outcome;
    switch (step) {
      case Step::kCancelled:
        outcome.kind = SearchOutcome::Kind::kCancelled;
        outcome.message = "calibration cancelled";
        return outcome;
      case Step::kStopped:
        return Disturbed("it was stopped for " + Seconds(stopped_seconds_) +
                         " s while it measured (Ctrl+Z, a signal or a debugger)");
      case Step::kNoTime:
        outcome.message =
            "calibration failed: the measuring program was given no processor time; other programs kept the "
            "processors busy";
        break;
      default:
        outcome.message = "calibration failed: the load or the measuring program could not run";
        break;
    }
    outcome.kind = SearchOutcome::Kind::kFailed;
    return outcome;
  }

  // Duty ascending; the same duty measured twice keeps its mean.
  static std::vector<SlowdownCurve::Point> Sorted(std::vector<SlowdownCurve::Point> points) {
    std::sort(points.begin(), points.end(),
              [](const SlowdownCurve::Point& a, const SlowdownCurve::Point& b) { return a.duty < b.duty; });
    std::vector<SlowdownCurve::Point> merged;
    std::vector<int> counts;
    for (const SlowdownCurve::Point& point : points) {
      if (!merged.empty() && merged.back().duty == point.duty) {
        merged.back().slowdown = (merged.back().slowdown * counts.back() + point.slowdown) / (counts.back() + 1);
        ++counts.back();
      } else {
        merged.push_back(point);
        counts.push_back(1);
      }
    }
    return merged;
  }

  CalibrationMachine& machine_;
  const SearchSettings& settings_;
  CalibrationProgress& progress_;
  const double began_;
  std::size_t planned_ = 1;
  std::size_t done_ = 0;
  double alone_one_ = 0;
  double alone_every_ = 0;
  Step last_failure_ = Step::kFailed;
  double stopped_seconds_ = 0;
  std::vector<SlowdownCurve::Point> one_thread_;
  std::vector<SlowdownCurve::Point> every_processor_;
};

}  // namespace

SearchOutcome SearchSlowdownCurves(CalibrationMachine& machine, const SearchSettings& settings,
                                   CalibrationProgress& progress) {
  return Search(machine, settings, progress).Run();
}

}  // namespace tardix
