// Reading this machine's calibration cache key.
#include "speed_calibration/curve_cache_key.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "cpu_id/machine_cpu_id_sources.h"
#include "platform/bounded_file_read.h"
#include "platform/processors.h"

namespace tardix {
namespace {

// Gathers the texts that tell whether a stored calibration still fits this machine, from CPUID,
// uname, the allowed processors and two kernel files. Text from outside goes through KeyLine, the
// same form the cache format insists on, so a key compares equal after being written and read
// back. A part that cannot be had becomes a fixed or empty text, not an error. The bound here
// keeps each kernel file's read to 64 bytes.
constexpr off_t kLargestProcFile = 64;

// Takes the lowest byte first, the order in which CPUID packs text, and leaves out NUL padding:
// 0x756e6547 gives "Genu".
std::string RegisterText(uint32_t value) {
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = static_cast<char>((value >> shift) & 0xff);
    if (c != '\0') text += c;
  }
  return text;
}

std::string ProcessorText() {
  MachineCpuIdSources sources;
  if (!sources.CpuidPresent()) return "no CPUID";
  const CpuidRegisters leaf0 = sources.Cpuid(0);
  // The vendor text runs through EBX, EDX, ECX, in that order.
  const std::string vendor = RegisterText(leaf0.ebx) + RegisterText(leaf0.edx) + RegisterText(leaf0.ecx);
  char signature[16];
  // Leaf 0 returns the highest basic leaf in EAX, so leaf 1 is asked for only when it exists;
  // otherwise the signature is "00000000".
  std::snprintf(signature, sizeof signature, "%08x", leaf0.eax >= 1 ? sources.Cpuid(1).eax : 0u);
  std::string brand;
  // The brand needs all three extended leaves, up to 48 characters; a processor without them gets
  // an empty brand.
  if (sources.Cpuid(0x80000000u).eax >= 0x80000004u) {
    for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
      const CpuidRegisters part = sources.Cpuid(leaf);
      brand += RegisterText(part.eax) + RegisterText(part.ebx) + RegisterText(part.ecx) + RegisterText(part.edx);
    }
  }
  return KeyLine(vendor + " " + signature + " " + brand);
}

std::string ReserveFile(const char* path, platform::FileOps& ops) {
  const platform::BoundedFileRead read = platform::ReadBoundedFile(path, kLargestProcFile, ops);
  if (read.outcome != platform::BoundedFileRead::Outcome::kRead) return "";
  return KeyLine(read.bytes);
}

}  // namespace

CurveCacheKey MachineCurveCacheKey(const std::string& scheduling, platform::FileOps& ops) {
  CurveCacheKey key;
  key.processor = ProcessorText();
  key.processor_count = std::to_string(platform::AllowedProcessors().size());
  utsname names{};
  key.kernel_release = uname(&names) == 0 ? KeyLine(names.release) : "";
  constexpr std::string_view kSummaryLead = "scheduling: ";
  std::string_view wording = scheduling;
  // Dropping the lead makes "scheduling: X" and "X" give the same key.
  if (wording.substr(0, kSummaryLead.size()) == kSummaryLead) wording.remove_prefix(kSummaryLead.size());
  key.scheduling = KeyLine(wording);
  key.rt_runtime_us = ReserveFile("/proc/sys/kernel/sched_rt_runtime_us", ops);
  key.rt_period_us = ReserveFile("/proc/sys/kernel/sched_rt_period_us", ops);
  return key;
}

RealtimeReserve ReserveOfKey(const CurveCacheKey& key) { return ReserveOfText(key.rt_runtime_us, key.rt_period_us); }

}  // namespace tardix
