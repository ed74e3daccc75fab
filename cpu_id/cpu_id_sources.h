// What TCPUID reads from the machine: the processor's identification
// instructions, its time-stamp counter, the clocks and the nominal clock
// lookup. TCPUID takes them through this interface so that tests (and the
// main window's tests) can describe any machine without touching hardware.
#pragma once

#include <cstdint>

namespace tardix {

// The four registers returned by one CPUID leaf.
struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// Everything TCPUID asks of the machine. TCPUID calls these only on the
// thread that constructs it, only during its constructor, and keeps no
// reference afterwards. None of them may throw.
class CpuIdSources {
 public:
  virtual ~CpuIdSources() = default;

  // Whether the processor executes CPUID (the EFLAGS ID-flag test).
  virtual bool CpuidPresent() = 0;
  // Whether the EFLAGS alignment-check flag can be changed: true on a 486,
  // false on a 386. Asked only when CpuidPresent() is false.
  virtual bool AlignmentCheckChangeable() = 0;
  // Executes CPUID for `leaf`. Asked only when CpuidPresent() is true.
  virtual CpuidRegisters Cpuid(uint32_t leaf) = 0;
  // The 64-bit time-stamp counter (RDTSC). Asked only when CPUID leaf 1
  // reports the time-stamp counter (bit 4 of EDX).
  virtual uint64_t TimeStampCounter() = 0;

  // Counts per second of PerformanceCounter(); 0 means the machine has no
  // performance counter.
  virtual int64_t PerformanceCounterFrequency() = 0;
  virtual int64_t PerformanceCounter() = 0;
  // Milliseconds as a 32-bit count that wraps.
  virtual uint32_t TickCount() = 0;

  // The processor's nominal clock in whole MHz as the system records it,
  // or 0 when the system records none.
  virtual int32_t NominalClockMhz() = 0;
};

}  // namespace tardix
