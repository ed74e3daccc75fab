// Measures TCPUID on this machine: the clock it reports against the kernel's
// time-stamp counter frequency, and how long its constructor takes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "cpu_id/cpu_id.h"
#include "cpu_id/nominal_clock.h"

namespace {

// The MHz figure after `marker` in a kernel log record, if it holds one.
std::optional<double> MhzAfter(const std::string& record, const std::string& marker) {
  const auto at = record.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const char* start = record.c_str() + at + marker.size();
  char* end = nullptr;
  const double mhz = std::strtod(start, &end);
  if (end == start || mhz <= 0.0) return std::nullopt;
  return mhz;
}

// The kernel's TSC frequency from its boot log (/dev/kmsg, one record per
// read(2); the kernel documentation's ABI testing/dev-kmsg): the refined
// calibration where there is one, else the first detection.
std::optional<double> KernelLogTscMhz() {
  const int log = ::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (log < 0) return std::nullopt;
  std::optional<double> detected;
  std::optional<double> refined;
  char record[8192];
  for (;;) {
    const ssize_t size = ::read(log, record, sizeof record - 1);
    if (size < 0 && errno == EPIPE) continue;  // records overwritten while reading
    if (size <= 0) break;
    const std::string text(record, static_cast<size_t>(size));
    if (auto mhz = MhzAfter(text, "tsc: Refined TSC clocksource calibration: ")) refined = mhz;
    if (!detected) {
      if (auto mhz = MhzAfter(text, "tsc: Detected ")) detected = mhz;
    }
  }
  ::close(log);
  return refined ? refined : detected;
}

}  // namespace

int main() {
  const auto start = std::chrono::steady_clock::now();
  const tardix::TCPUID cpu;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  std::string kernel_source = "boot log";
  std::optional<double> kernel_mhz = KernelLogTscMhz();
  if (!kernel_mhz) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    const std::string text{std::istreambuf_iterator<char>(cpuinfo), std::istreambuf_iterator<char>()};
    const double mhz = tardix::CpuinfoMhz(text);
    if (mhz > 0.0) kernel_mhz = mhz;
    kernel_source = "/proc/cpuinfo";
  }

  std::printf("cpu_id_bench: %s, %s, \"%s\"\n", cpu.ProcessorVendor().c_str(),
              cpu.HasTimeStamp() ? "time-stamp counter" : "no time-stamp counter",
              cpu.ProcessorDescription().c_str());
  if (kernel_mhz) {
    std::printf("cpu_id_bench: ProcessorSpeed %.3f MHz, kernel %.3f MHz (%s), ratio %.6f, constructor %.3f s\n",
                cpu.ProcessorSpeed(), *kernel_mhz, kernel_source.c_str(), cpu.ProcessorSpeed() / *kernel_mhz,
                took.count());
  } else {
    std::printf("cpu_id_bench: ProcessorSpeed %.3f MHz, kernel figure unavailable, constructor %.3f s\n",
                cpu.ProcessorSpeed(), took.count());
  }
  return 0;
}
