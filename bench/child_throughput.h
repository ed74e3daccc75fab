// The benches' measured program: an unpinned CPU-bound child process
// (cpu_bound_work) at normal priority, and how much work it gets done.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tardix::bench {

// Runs `prefix` followed by cpu_bound_work for `seconds` and returns the
// work units per second it reports; 0 when it did not run or report. An
// empty prefix runs the work directly; a prefix such as tardix-run and its
// options runs it under that command.
inline double ChildThroughput(double seconds, const std::vector<std::string>& prefix = {}) {
  char folder[] = "/tmp/tardix-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  const std::string output = std::string(folder) + "/rate";
  platform::ProgramStart start;
  start.argv = prefix;
  start.argv.insert(start.argv.end(), {TARDIX_BENCH_CPU_BOUND_WORK, std::to_string(seconds), output});
  const platform::StartedProgram started = platform::StartProgram(start);
  double rate = 0;
  if (started.process) {
    platform::WaitForProcess(*started.process);
    if (std::FILE* file = std::fopen(output.c_str(), "r")) {
      if (std::fscanf(file, "%lf", &rate) != 1) rate = 0;
      std::fclose(file);
    }
  }
  unlink(output.c_str());
  rmdir(folder);
  return rate;
}

}  // namespace tardix::bench
