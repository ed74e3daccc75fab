// KnownClockCpuIdSources: the machine's identification, a given clock.
#include "cpu_id/known_clock_cpu_id_sources.h"

namespace tardix {
namespace {

// Passes identification and the nominal clock through to the wrapped machine, and derives the
// counters from one shared virtual time, now_ms_. Only the performance counter and the tick count
// move it; the time-stamp counter just converts it to cycles.
constexpr int64_t kMillisecondsPerSecond = 1000;

}  // namespace

KnownClockCpuIdSources::KnownClockCpuIdSources(CpuIdSources& machine, int64_t clock_hz)
    : machine_(machine), clock_hz_(clock_hz) {}

bool KnownClockCpuIdSources::CpuidPresent() { return machine_.CpuidPresent(); }

bool KnownClockCpuIdSources::AlignmentCheckChangeable() { return machine_.AlignmentCheckChangeable(); }

CpuidRegisters KnownClockCpuIdSources::Cpuid(uint32_t leaf) { return machine_.Cpuid(leaf); }

int32_t KnownClockCpuIdSources::NominalClockMhz() { return machine_.NominalClockMhz(); }

uint64_t KnownClockCpuIdSources::TimeStampCounter() {
  // Whole seconds and the rest apart, so that no product overflows.
  const int64_t seconds = now_ms_ / kMillisecondsPerSecond;
  const int64_t rest = now_ms_ % kMillisecondsPerSecond;
  // At 3 GHz and 1,001 ms this gives 3,000,000,000 + 3,000,000 cycles.
  return static_cast<uint64_t>(clock_hz_ * seconds + clock_hz_ * rest / kMillisecondsPerSecond);
}

int64_t KnownClockCpuIdSources::PerformanceCounterFrequency() { return kMillisecondsPerSecond; }

int64_t KnownClockCpuIdSources::PerformanceCounter() {
  // A one-second wait ends at its first poll: target 1000 + 1000, next reading 2000, exactly
  // clock_hz_ cycles apart.
  now_ms_ += kMillisecondsPerSecond;
  return now_ms_;
}

uint32_t KnownClockCpuIdSources::TickCount() {
  // Moving on each reading lets loops that wait for a new tick end.
  now_ms_ += 1;
  return static_cast<uint32_t>(now_ms_);
}

}  // namespace tardix
