// The processor's nominal clock as Linux records it, in whole MHz: what
// TCPUID falls back on when it cannot measure the clock itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tardix {

// Where the kernel records the clock. Tests point these at fixture files.
struct NominalClockFiles {
  // cpufreq's nominal (base) frequency of cpu0 in kHz (kernel documentation,
  // admin-guide/pm/cpufreq.rst; offered by intel_pstate and amd-pstate).
  std::string base_frequency = "/sys/devices/system/cpu/cpu0/cpufreq/base_frequency";
  // proc(5): the "cpu MHz" line of each processor's block.
  std::string cpuinfo = "/proc/cpuinfo";
};

// The clock in whole MHz: cpu0's base_frequency where it gives a value
// above 0, else processor 0's "cpu MHz" of the cpuinfo file where that
// rounds to a value above 0, else 0. A file that is missing, unreadable or
// malformed gives nothing and the next source is tried. Never throws; any
// failure ends in 0. Reads only; safe on any thread.
int32_t NominalClockMhz(const NominalClockFiles& files = {});

// Whole MHz from the text of a base_frequency file (decimal kHz, blanks
// around it allowed), rounded to nearest; 0 when the text is not such a
// number or does not fit in 32 bits as MHz.
int32_t MhzFromBaseFrequencyText(std::string_view text);

// The "cpu MHz" value of processor 0 in the text of a cpuinfo file, as
// written there (for example 2095.985); 0 when processor 0 has no such line
// or its value is not a finite number above 0.
double CpuinfoMhz(std::string_view text);

}  // namespace tardix
