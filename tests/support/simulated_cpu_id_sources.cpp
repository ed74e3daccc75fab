// SimulatedCpuIdSources: a described processor on virtual time.
#include "tests/support/simulated_cpu_id_sources.h"

#include <algorithm>

namespace tardix {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// Bytes past the end of `text` stay zero. The first byte lands lowest, so "Genu" gives 0x756E6547.
uint32_t LittleEndianWord(std::string_view text, std::size_t offset) {
  uint32_t word = 0;
  for (std::size_t i = 0; i < 4 && offset + i < text.size(); ++i)
    word |= static_cast<uint32_t>(static_cast<unsigned char>(text[offset + i])) << (8 * i);
  return word;
}

}  // namespace

CpuidRegisters VendorLeaf(std::string_view vendor) {
  vendor = vendor.substr(0, std::min<std::size_t>(vendor.size(), 12));
  CpuidRegisters leaf0;
  leaf0.ebx = LittleEndianWord(vendor, 0);
  leaf0.edx = LittleEndianWord(vendor, 4);
  leaf0.ecx = LittleEndianWord(vendor, 8);
  return leaf0;
}

uint32_t SignatureEax(uint32_t type, uint32_t family, uint32_t model, uint32_t stepping) {
  // Masking keeps an oversized field out of its neighbours: family 6, model 5, stepping 2 give
  // 0x652, while family 16 wraps to 0.
  return (type & 3u) << 12 | (family & 15u) << 8 | (model & 15u) << 4 | (stepping & 15u);
}

bool SimulatedCpuIdSources::CpuidPresent() { return cpuid_present; }

bool SimulatedCpuIdSources::AlignmentCheckChangeable() {
  ++alignment_check_tests;
  return alignment_check_changeable;
}

CpuidRegisters SimulatedCpuIdSources::Cpuid(uint32_t leaf) {
  ++cpuid_calls;
  if (leaf == 0) return leaf0;
  if (leaf == 1) return leaf1;
  return {};
}

// Every clock shares now_ns_, so reading one also moves the others. The step comes first, so the
// first reading already lies read_step_ns after the start.
int64_t SimulatedCpuIdSources::CountsAtNextReading(int64_t rate) {
  now_ns_ += read_step_ns;
  // Split into whole seconds and the rest so that rates of several GHz over
  // long virtual times do not overflow.
  const int64_t seconds = now_ns_ / kNanosecondsPerSecond;
  const int64_t rest = now_ns_ % kNanosecondsPerSecond;
  // At 3 GHz the product with `rest` stays below 3e18 and fits int64_t; multiplying by the
  // undivided time would overflow after about 3 s.
  return rate * seconds + rate * rest / kNanosecondsPerSecond;
}

uint64_t SimulatedCpuIdSources::TimeStampCounter() {
  ++time_stamp_reads;
  // A negative rate becomes a large unsigned value, and the modulo 2^64 addition then counts down
  // from time_stamp_start.
  return time_stamp_start + static_cast<uint64_t>(CountsAtNextReading(time_stamp_hz));
}

int64_t SimulatedCpuIdSources::PerformanceCounterFrequency() { return performance_counter_frequency; }

int64_t SimulatedCpuIdSources::PerformanceCounter() {
  ++performance_counter_reads;
  return CountsAtNextReading(performance_counter_frequency);
}

uint32_t SimulatedCpuIdSources::TickCount() {
  ++tick_count_reads;
  const int64_t milliseconds = CountsAtNextReading(1000);
  // A tick_step_ms of 0 would otherwise divide by zero below.
  const int64_t step = std::max<int64_t>(tick_step_ms, 1);
  // Rounds down to a whole step: 47 ms with a step of 16 reads as 32. The sum wraps at 2^32.
  return tick_start + static_cast<uint32_t>(milliseconds / step * step);
}

int32_t SimulatedCpuIdSources::NominalClockMhz() {
  ++nominal_clock_lookups;
  return nominal_clock_mhz;
}

}  // namespace tardix
