// Reads the processor's nominal clock from cpufreq or /proc/cpuinfo.
#include "cpu_id/nominal_clock.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace tardix {
namespace {

// Files larger than this are not what we look for; /proc/cpuinfo of a
// machine with hundreds of processors stays well below it.
constexpr std::size_t kMaximumFileSize = 16 * 1024 * 1024;

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The whole file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path) {
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string content;
    char buffer[4096];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
      content.append(buffer, static_cast<std::size_t>(file.gcount()));
      if (content.size() > kMaximumFileSize) return {};
    }
    if (file.bad()) return {};
    return content;
  } catch (...) {
    return {};
  }
}

// Whole MHz nearest to `mhz`, or 0 when it does not fit in 32 bits.
int32_t RoundedMhz(double mhz) {
  if (!(mhz > 0.0) || mhz >= static_cast<double>(std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(std::lround(mhz));
}

}  // namespace

int32_t MhzFromBaseFrequencyText(std::string_view text) {
  text = Trim(text);
  uint64_t khz = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), khz);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  const uint64_t mhz = khz / 1000 + (khz % 1000 >= 500 ? 1 : 0);
  if (mhz > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(mhz);
}

double CpuinfoMhz(std::string_view text) {
  // Blocks of "key<tabs>: value" lines, one block a processor, each opened
  // by its "processor" line (proc(5)). Lines before the first "processor"
  // line count as processor 0's, for kernels that put it elsewhere.
  bool in_processor_zero = true;
  while (!text.empty()) {
    const std::size_t end_of_line = text.find('\n');
    const std::string_view line = text.substr(0, end_of_line);
    text = end_of_line == std::string_view::npos ? std::string_view() : text.substr(end_of_line + 1);

    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (key == "processor") {
      in_processor_zero = value == "0";
    } else if (key == "cpu MHz" && in_processor_zero) {
      double mhz = 0.0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), mhz);
      if (value.empty() || error != std::errc() || end != value.data() + value.size()) return 0.0;
      return std::isfinite(mhz) && mhz > 0.0 ? mhz : 0.0;
    }
  }
  return 0.0;
}

int32_t NominalClockMhz(const NominalClockFiles& files) {
  const int32_t base = MhzFromBaseFrequencyText(ReadFile(files.base_frequency));
  if (base > 0) return base;
  return RoundedMhz(CpuinfoMhz(ReadFile(files.cpuinfo)));
}

}  // namespace tardix
