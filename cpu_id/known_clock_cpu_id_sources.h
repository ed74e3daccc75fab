// A machine's CpuIdSources with a clock given beforehand: the processor's
// identification passes through to the machine, while the counters run on
// a virtual time that advances only when one is read, the time-stamp
// counter at exactly the given rate. TCPUID built on it measures that rate
// at once instead of busy-waiting a second. For the window's scenarios,
// which start the program many times and do not look at its clock.
#pragma once

#include <cstdint>

#include "cpu_id/cpu_id_sources.h"

namespace tardix {

class KnownClockCpuIdSources final : public CpuIdSources {
 public:
  // `machine` answers everything but the counters and must outlive this
  // object; `clock_hz` is the time-stamp counter's rate, above 0.
  KnownClockCpuIdSources(CpuIdSources& machine, int64_t clock_hz);

  bool CpuidPresent() override;
  bool AlignmentCheckChangeable() override;
  CpuidRegisters Cpuid(uint32_t leaf) override;
  int32_t NominalClockMhz() override;

  // The time-stamp counter at the virtual time, clock_hz counts a second.
  uint64_t TimeStampCounter() override;
  // A millisecond counter that moves a whole second at each reading.
  int64_t PerformanceCounterFrequency() override;
  int64_t PerformanceCounter() override;
  // Milliseconds, moving one at each reading.
  uint32_t TickCount() override;

 private:
  CpuIdSources& machine_;
  int64_t clock_hz_;
  int64_t now_ms_ = 0;  // the virtual time
};

}  // namespace tardix
