// A model machine for calibration tests: a chosen true curve, noise, a
// clock that moves by each measurement's time; and a progress that records
// its reports and can cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "speed_calibration/calibration_machine.h"
#include "speed_calibration/curve_source.h"

namespace tardix::testing_support {

// What a CPU-bound probe keeps under the calibrated load, ideally: the
// pause share plus the kernel's reserve.
inline double IdealSlowdown(double duty) { return 1 / (0.05 + 0.95 * (1 - duty)); }

// A model machine: the true slow-down at each duty, a relative noise on
// every measurement (deterministic), a clock that moves by each probe's
// time plus some overhead.
class ModelMachine : public CalibrationMachine {
 public:
  std::function<double(double duty, ProbeKind kind)> slowdown;
  double noise = 0;
  bool realtime = true;
  bool running = false;
  double duty = 0;
  double now = 100;
  uint32_t seed = 12345;

  bool RunLoad(double new_duty) override {
    running = true;
    duty = new_duty;
    now += 0.002;
    return true;
  }
  void StopLoad() override { running = false; }
  // A probe that fails from a duty on (0: alone too): one that cannot run,
  // or one that runs and is given no processor time.
  enum class Fault { kNone, kCannotRun, kNoTime };
  Fault fault = Fault::kNone;
  double fault_from_duty = 0;
  int probes = 0;
  std::optional<double> ProbeRate(ProbeKind kind, double seconds) override {
    ++probes;
    now += seconds + 0.005;
    const double at = running ? duty : 0;
    if (fault != Fault::kNone && at >= fault_from_duty) {
      if (fault == Fault::kCannotRun) return std::nullopt;
      return 0.0;
    }
    seed = seed * 1664525u + 1013904223u;
    const double draw = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2 - 1;  // -1 .. 1
    const double truth = slowdown(at, kind);
    return 1000 / truth * (1 + noise * draw);
  }
  bool LoadRanRealtime() override { return realtime; }
  double Now() override { return now; }
};

class RecordingProgress : public CalibrationProgress {
 public:
  int cancel_after_polls = -1;  // -1: never
  int polls = 0;
  std::vector<double> reported;
  void Report(double done, std::string_view) override { reported.push_back(done); }
  bool CancelRequested() override { return cancel_after_polls >= 0 && ++polls > cancel_after_polls; }
};

}  // namespace tardix::testing_support
