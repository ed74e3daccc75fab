// The CpuIdSources of the machine the program runs on: the processor's own
// instructions, the platform clocks and the kernel's record of the clock.
#pragma once

#include "cpu_id/cpu_id_sources.h"

namespace tardix {

class MachineCpuIdSources final : public CpuIdSources {
 public:
  bool CpuidPresent() override;
  bool AlignmentCheckChangeable() override;
  CpuidRegisters Cpuid(uint32_t leaf) override;
  uint64_t TimeStampCounter() override;
  int64_t PerformanceCounterFrequency() override;
  int64_t PerformanceCounter() override;
  uint32_t TickCount() override;
  // cpufreq's base frequency or /proc/cpuinfo (nominal_clock.h).
  int32_t NominalClockMhz() override;
};

}  // namespace tardix
