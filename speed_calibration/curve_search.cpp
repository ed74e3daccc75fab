// Measuring the slow-down curves: the whole range at fixed duties, or a
// bisection to one target.
#include "speed_calibration/curve_search.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace tardix {
namespace {

// The duties measured for the whole range, besides 0 and the highest: the
// ideal duties of 1.5×, 2×, 3×, 4×, 6×, 8×, 10×, 15× and 20× (1 - 1 / s),
// so that the bench's targets fall on or near measured points.
constexpr double kRangeDuties[] = {1 - 1 / 1.5, 0.5, 1 - 1 / 3.0, 0.75, 1 - 1 / 6.0,
                                   0.875, 0.9, 1 - 1 / 15.0, 0.95};

// A bisection step stays this share of the interval away from its ends,
// so the interval shrinks even when the interpolation is poor.
constexpr double kStepMargin = 0.1;

class Search {
 public:
  Search(CalibrationMachine& machine, const SearchSettings& settings, CalibrationProgress& progress)
      : machine_(machine), settings_(settings), progress_(progress), began_(machine.Now()) {}

  SearchOutcome Run() {
    SearchOutcome outcome = settings_.target ? Bisect() : WholeRange();
    machine_.StopLoad();
    if (outcome.kind != SearchOutcome::Kind::kMeasured) return outcome;
    outcome.curves.one_thread.points = Sorted(one_thread_);
    outcome.curves.every_processor.points = Sorted(every_processor_);
    const bool realtime = machine_.LoadRanRealtime();
    SetLimit(outcome.curves.one_thread, realtime, settings_.reserve, settings_.highest_duty);
    SetLimit(outcome.curves.every_processor, realtime, settings_.reserve, settings_.highest_duty);
    progress_.Report(1, "done");
    return outcome;
  }

 private:
  enum class Step { kDone, kCancelled, kFailed, kNoTime, kOutOfTime };

  SearchOutcome WholeRange() {
    std::vector<double> duties = {settings_.highest_duty};
    for (const double duty : kRangeDuties) {
      if (duty < settings_.highest_duty) duties.push_back(duty);
    }
    planned_ = 2 * (duties.size() + 1);
    if (const auto ended = MeasureAlone()) return *ended;
    for (const double duty : duties) {
      for (const ProbeKind kind : {ProbeKind::kOneThread, ProbeKind::kEveryProcessor}) {
        const Step step = Measure(duty, kind);
        if (step == Step::kOutOfTime) return Measured();
        if (step != Step::kDone) return Ended(step);
      }
    }
    return Measured();
  }

  SearchOutcome Bisect() {
    const double target = *settings_.target;
    // Alone, the highest duty, then bisection steps, then the final duty
    // for the other kind: a plan for the progress bar, not a promise.
    planned_ = 2 + 2 + 8 + 1;
    if (const auto ended = MeasureAlone()) return *ended;
    for (const ProbeKind kind : {ProbeKind::kOneThread, ProbeKind::kEveryProcessor}) {
      const Step step = Measure(settings_.highest_duty, kind);
      if (step == Step::kOutOfTime) return Measured();
      if (step != Step::kDone) return Ended(step);
    }
    SlowdownCurve::Point low{0, 1};
    SlowdownCurve::Point high = one_thread_.back();
    if (high.slowdown < target || target <= 1) return Measured();  // beyond the limit, or nothing to find
    double chosen = high.duty;
    // Room for the final measurement of the other kind.
    const double reserve_seconds = settings_.probe_seconds + settings_.overhead_seconds;
    while (true) {
      const double duty = NextDuty(low, high, target);
      const Step step = Measure(duty, ProbeKind::kOneThread, reserve_seconds);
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
    const Step step = Measure(chosen, ProbeKind::kEveryProcessor);
    if (step != Step::kDone && step != Step::kOutOfTime) return Ended(step);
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
      if (progress_.CancelRequested()) return Ended(Step::kCancelled);
      Report("measuring the processors alone");
      machine_.StopLoad();
      const std::optional<double> rate = machine_.ProbeRate(kind, settings_.probe_seconds);
      ++done_;
      if (const Step failed = Failure(rate); failed != Step::kDone) return Ended(failed);
      (kind == ProbeKind::kOneThread ? alone_one_ : alone_every_) = *rate;
    }
    one_thread_.push_back({0, 1});
    every_processor_.push_back({0, 1});
    return std::nullopt;
  }

  Step Measure(double duty, ProbeKind kind, double keep_seconds = 0) {
    if (progress_.CancelRequested()) return Step::kCancelled;
    const double spent = machine_.Now() - began_;
    if (spent + settings_.probe_seconds + settings_.overhead_seconds + keep_seconds > settings_.budget_seconds) {
      return Step::kOutOfTime;
    }
    char text[64];
    std::snprintf(text, sizeof text, "measuring with the load at %.0f %%", duty * 100);
    Report(text);
    if (!machine_.RunLoad(duty)) return Step::kFailed;
    const std::optional<double> rate = machine_.ProbeRate(kind, settings_.probe_seconds);
    ++done_;
    if (const Step failed = Failure(rate); failed != Step::kDone) return failed;
    const double alone = kind == ProbeKind::kOneThread ? alone_one_ : alone_every_;
    (kind == ProbeKind::kOneThread ? one_thread_ : every_processor_).push_back({duty, alone / *rate});
    return Step::kDone;
  }

  // A probe that did not run fails the calibration; so does one that ran
  // without completing any work: other programs took every pause the load
  // left, and no slow-down can be read from that.
  static Step Failure(const std::optional<double>& rate) {
    if (!rate) return Step::kFailed;
    if (!(*rate > 0)) return Step::kNoTime;
    return Step::kDone;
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

  SearchOutcome Ended(Step step) const {
    SearchOutcome outcome;
    if (step == Step::kCancelled) {
      outcome.kind = SearchOutcome::Kind::kCancelled;
      outcome.message = "calibration cancelled";
    } else {
      outcome.kind = SearchOutcome::Kind::kFailed;
      outcome.message = step == Step::kNoTime
                            ? "calibration failed: the measuring program was given no processor time; other "
                              "programs kept the processors busy"
                            : "calibration failed: the load or the measuring program could not run";
    }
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
  std::vector<SlowdownCurve::Point> one_thread_;
  std::vector<SlowdownCurve::Point> every_processor_;
};

}  // namespace

SearchOutcome SearchSlowdownCurves(CalibrationMachine& machine, const SearchSettings& settings,
                                   CalibrationProgress& progress) {
  return Search(machine, settings, progress).Run();
}

}  // namespace tardix
