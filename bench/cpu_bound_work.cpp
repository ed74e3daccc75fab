// The benches' measured program: CPU-bound work for a given time, unpinned,
// at whatever scheduling it was started with, writing the work units it
// completed per second to a file (renamed into place when whole).
// Usage: cpu_bound_work SECONDS OUTPUT_FILE
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cpu_bound_work SECONDS OUTPUT_FILE\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  uint64_t units = 0;
  volatile uint64_t sink = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 10000; ++i) sink = sink * 6364136223846793005ull + 1442695040888963407ull;
    ++units;
  }
  const double rate = static_cast<double>(units) / seconds;
  const std::string output = argv[2];
  const std::string partial = output + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 1;
  const bool written = std::fprintf(file, "%.17g\n", rate) > 0;
  if (std::fclose(file) != 0 || !written) return 1;
  return std::rename(partial.c_str(), output.c_str()) == 0 ? 0 : 1;
}
