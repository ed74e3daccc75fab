// MachineCpuIdSources: forwards to the processor instructions, the platform
// clock and the nominal clock files.
#include "cpu_id/machine_cpu_id_sources.h"

#include "cpu_id/nominal_clock.h"
#include "cpu_id/x86_instructions.h"
#include "platform/clock.h"

namespace tardix {

// Answers each question about the processor and its clocks with one call to a free function and
// stores nothing between calls, so every counter reading is a fresh one.
bool MachineCpuIdSources::CpuidPresent() { return x86::CpuidPresent(); }

bool MachineCpuIdSources::AlignmentCheckChangeable() { return x86::AlignmentCheckChangeable(); }

CpuidRegisters MachineCpuIdSources::Cpuid(uint32_t leaf) { return x86::Cpuid(leaf); }

uint64_t MachineCpuIdSources::TimeStampCounter() { return x86::ReadTimeStampCounter(); }

int64_t MachineCpuIdSources::PerformanceCounterFrequency() {
  return platform::PerformanceCounterFrequency();
}

int64_t MachineCpuIdSources::PerformanceCounter() { return platform::PerformanceCounter(); }

uint32_t MachineCpuIdSources::TickCount() { return platform::TickCount(); }

// The tardix:: qualifier is needed: the bare name would find this member first, and the call would
// recurse without end.
int32_t MachineCpuIdSources::NominalClockMhz() { return tardix::NominalClockMhz(); }

}  // namespace tardix
