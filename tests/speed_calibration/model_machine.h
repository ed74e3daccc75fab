// A model machine for calibration tests: a chosen true curve, noise, a
// clock that moves by each measurement's time, and the disturbances of a
// real machine (a stop, another load, a change of speed); and a progress
// that records its reports and can cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

  // Disturbances, each at the probe of this number (1 for the first; 0
  // for none). A stop: the process stopped for `stop_seconds` during
  // that probe; its rate counts the time it ran, as the real machine's.
  int stop_at_probe = 0;
  double stop_seconds = 0;
  // Another program's load: runs from this probe on, for `other_load_probes`
  // probes, taking `other_load_share` of the probe's time while it runs.
  int other_load_at_probe = 0;
  int other_load_probes = 1000;
  double other_load_share = 0.5;
  // The processors' speed changes from this probe on (a frequency change,
  // a neighbour on the host), by this factor.
  int speed_change_at_probe = 0;
  double speed_change = 1;

  ProbeReading Probe(ProbeKind kind, double seconds) override {
    ++probes;
    now += seconds + 0.005;
    const double at = running ? duty : 0;
    if (fault != Fault::kNone && at >= fault_from_duty) {
      if (fault == Fault::kCannotRun) return {};
      return {0.0, 0};
    }
    seed = seed * 1664525u + 1013904223u;
    const double draw = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2 - 1;  // -1 .. 1
    const double truth = slowdown(at, kind);
    double rate = 1000 / truth * (1 + noise * draw);
    ProbeReading reading;
    if (probes == stop_at_probe) {
      now += stop_seconds;
      reading.stopped_seconds = stop_seconds;
    }
    if (other_load_at_probe > 0 && probes >= other_load_at_probe && probes < other_load_at_probe + other_load_probes) {
      rate *= 1 - other_load_share;
      other_load_ran = true;
    }
    if (speed_change_at_probe > 0 && probes >= speed_change_at_probe) rate *= speed_change;
    reading.rate = rate;
    return reading;
  }
  bool LoadRanRealtime() override { return realtime; }
  double Now() override { return now; }
  bool other_load_ran = false;
  void NoteOtherLoads() override { other_load_ran = false; }
  std::optional<std::string> OtherLoadSinceNoted() override {
    if (!other_load_ran) return std::nullopt;
    return std::string("tardix-run, process 4321");
  }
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
