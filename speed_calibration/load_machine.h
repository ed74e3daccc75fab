// The real machine for a calibration: the caller's load generator in
// calibrated mode, CPU-bound probe threads at the level the programs slowed
// down will run at, and the system's process table for other loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "speed_calibration/calibration_machine.h"
#include "throttle/duty_table.h"
#include "throttle/other_loads.h"

namespace tardix {

class TKillThread;

class LoadMachine final : public CalibrationMachine {
 public:
  // `load` must be stopped; its mode, duties and factor are noted here and
  // put back by PutBack (or the destructor). `probe_nice` is the nice level
  // the programs slowed down start at (19 where the load got no realtime
  // priority and they start at the lowest), so that the curve measures
  // what they will see.
  explicit LoadMachine(TKillThread& load, int probe_nice = 0);
  ~LoadMachine() override;
  LoadMachine(const LoadMachine&) = delete;
  LoadMachine& operator=(const LoadMachine&) = delete;

  // Stops the load and puts its mode, duties and factor back; false when
  // the load could not be stopped (it then runs on at the last duty).
  bool PutBack();

  bool RunLoad(double duty) override;
  void StopLoad() override;
  // Probe threads first go to normal scheduling (SCHED_OTHER) at the
  // probe's nice level as their first act, since threads inherit their
  // creator's realtime scheduling; one whose return is refused makes the
  // measurement fail (no rate). Waits 20 ms for the load's duty to take
  // hold before counting. The time stopped is the longest any probe thread
  // spent neither running nor waiting to run, from its start to the end.
  ProbeReading Probe(ProbeKind kind, double seconds) override;
  bool LoadRanRealtime() override { return realtime_; }
  // Whether every thread of the last probe ran at SCHED_OTHER and the
  // probe's nice level.
  bool ProbeRanAtNormal() const { return probe_at_normal_; }
  double Now() override;
  void NoteOtherLoads() override;
  std::optional<std::string> OtherLoadSinceNoted() override;

 private:
  void NoteLoadScheduling();

  TKillThread& load_;
  const int probe_nice_;
  const int32_t factor_;
  const std::optional<DutyTable> duties_;
  bool realtime_ = false;
  bool probe_at_normal_ = false;
  bool put_back_ = false;
  LoadThreadTimes other_loads_;
};

}  // namespace tardix
