// Measures tardix-run: the throughput of a CPU-bound command run as
// `tardix-run -f 98 -- COMMAND`, against the same command run alone. Alone
// runs alternate with runs under tardix-run, and each of those is judged
// against the mean of the alone runs before and after it, so other work on
// the machine weighs on both sides alike. Prints one Markdown table row
// (| measure | Tardix | virtual speed shown | reference |). Really slows the
// machine while it runs.
// Usage: run_command_bench [seconds per measurement, default 2] [rounds, default 3]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/child_throughput.h"
#include "bench/median.h"

namespace {

using tardix::bench::ChildThroughput;
using tardix::bench::Median;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // The measuring process itself takes no realtime class: the command
  // under test is started by tardix-run, which asks for its own.
  const std::vector<std::string> under_load = {TARDIX_BENCH_TARDIX_RUN, "-f", "98", "--"};

  std::vector<double> shares;
  double alone_before = ChildThroughput(seconds);
  double last_loaded = 0;
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "run_command_bench: round %d of %d\n", round + 1, rounds);
    const double loaded = ChildThroughput(seconds, under_load);
    const double alone_after = ChildThroughput(seconds);
    const double alone = (alone_before + alone_after) / 2;
    alone_before = alone_after;
    if (alone > 0) shares.push_back(100.0 * loaded / alone);
    last_loaded = loaded;
  }
  if (shares.empty()) {
    std::printf("| CPU-bound command under `tardix-run -f 98`, vs. alone | not measured | 2 %% | the command did not report |\n");
    return 1;
  }
  std::string runs;
  for (const double share : shares) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%.1f %%", runs.empty() ? "" : ", ", share);
    runs += text;
  }
  std::printf("| CPU-bound command under `tardix-run -f 98`, vs. alone, median of %d | %.1f %% | 2 %% | runs: %s; %.0f units/s in the last loaded run; tardix-run's scheduling notice, if any, is on standard error |\n",
              static_cast<int>(shares.size()), Median(shares), runs.c_str(), last_loaded);
  return 0;
}
