// The real machine for a calibration: the caller's load generator in
// calibrated mode, and CPU-bound probe threads at normal scheduling.
#pragma once

#include <cstdint>
#include <optional>

#include "speed_calibration/calibration_machine.h"
#include "throttle/duty_table.h"

namespace tardix {

class TKillThread;

class LoadMachine final : public CalibrationMachine {
 public:
  // `load` must be stopped; its mode, duties and factor are noted here and
  // put back by PutBack (or the destructor).
  explicit LoadMachine(TKillThread& load);
  ~LoadMachine() override;
  LoadMachine(const LoadMachine&) = delete;
  LoadMachine& operator=(const LoadMachine&) = delete;

  // Stops the load and puts its mode, duties and factor back; false when
  // the load could not be stopped (it then runs on at the last duty).
  bool PutBack();

  bool RunLoad(double duty) override;
  void StopLoad() override;
  // Probe threads first return to normal scheduling (SCHED_OTHER, nice 0)
  // as their first act, since threads inherit their creator's realtime
  // scheduling; one whose return is refused makes the measurement fail
  // (nothing). Waits 20 ms for the load's duty to take hold before counting.
  std::optional<double> ProbeRate(ProbeKind kind, double seconds) override;
  bool LoadRanRealtime() override { return realtime_; }
  // Whether every thread of the last probe ran at SCHED_OTHER and nice 0.
  bool ProbeRanAtNormal() const { return probe_at_normal_; }
  double Now() override;

 private:
  void NoteLoadScheduling();

  TKillThread& load_;
  const int32_t factor_;
  const std::optional<DutyTable> duties_;
  bool realtime_ = false;
  bool probe_at_normal_ = false;
  bool put_back_ = false;
};

}  // namespace tardix
