// A processor and clocks described by plain values, for the tests and the
// bench (a test double: built into no program). Its clocks run on a virtual
// time that advances only when a clock is read, so TCPUID built on it
// returns at once however long it believes it measured.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu_id/cpu_id_sources.h"

namespace tardix {

// Leaf 0 registers that carry `vendor` (up to twelve characters, the rest
// zero bytes) in EBX, EDX, ECX order.
CpuidRegisters VendorLeaf(std::string_view vendor);

// Leaf 1 EAX holding a signature: type bits 12-13, family 8-11, model 4-7,
// stepping 0-3.
uint32_t SignatureEax(uint32_t type, uint32_t family, uint32_t model, uint32_t stepping);

// The defaults describe a processor with CPUID, all-zero registers (so no
// time-stamp counter), a 10 MHz performance counter and no nominal clock:
// TCPUID built on it reads no clock and reports a speed of 0. Set the
// fields before constructing TCPUID. Not thread-safe; one thread at a time.
class SimulatedCpuIdSources final : public CpuIdSources {
 public:
  // The processor.
  bool cpuid_present = true;
  bool alignment_check_changeable = true;
  CpuidRegisters leaf0;  // vendor
  CpuidRegisters leaf1;  // signature; EDX bit 4 = time-stamp counter

  // The clocks. Virtual time starts at 0 and every clock reading first
  // advances it by read_step_ns.
  int64_t read_step_ns = 1'000;
  int64_t performance_counter_frequency = 10'000'000;  // 0 = no performance counter
  uint64_t time_stamp_start = 0;                       // the counter at virtual time 0
  int64_t time_stamp_hz = 0;                           // negative = a counter running back
  uint32_t tick_start = 0;                             // the tick count at virtual time 0
  uint32_t tick_step_ms = 1;                           // the tick count moves in steps of this

  // What the nominal clock lookup yields, in MHz.
  int32_t nominal_clock_mhz = 0;

  // What was asked, for tests to check.
  int cpuid_calls = 0;
  int alignment_check_tests = 0;
  int time_stamp_reads = 0;
  int performance_counter_reads = 0;
  int tick_count_reads = 0;
  int nominal_clock_lookups = 0;
  int64_t NowNanoseconds() const { return now_ns_; }

  bool CpuidPresent() override;
  bool AlignmentCheckChangeable() override;
  CpuidRegisters Cpuid(uint32_t leaf) override;
  uint64_t TimeStampCounter() override;
  int64_t PerformanceCounterFrequency() override;
  int64_t PerformanceCounter() override;
  uint32_t TickCount() override;
  int32_t NominalClockMhz() override;

 private:
  // Advances virtual time by one reading and returns `rate` counts per
  // second over the time so far.
  int64_t CountsAtNextReading(int64_t rate);

  int64_t now_ns_ = 0;
};

}  // namespace tardix
