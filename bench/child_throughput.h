// The benches' measured program: an unpinned CPU-bound child process at
// normal priority, and how much work it gets done.
#pragma once

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace tardix::bench {

// Work units a child process completes per second over `seconds`, running
// unpinned with normal scheduling.
inline double ChildThroughput(double seconds) {
  int channel[2];
  if (pipe(channel) != 0) std::abort();
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    sched_param normal{};
    sched_setscheduler(0, SCHED_OTHER, &normal);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t units = 0;
    volatile uint64_t sink = 0;
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 10000; ++i) sink = sink * 6364136223846793005ull + 1442695040888963407ull;
      ++units;
    }
    const double rate = static_cast<double>(units) / seconds;
    if (write(channel[1], &rate, sizeof rate) != sizeof rate) _exit(1);
    _exit(0);
  }
  close(channel[1]);
  double rate = 0;
  if (read(channel[0], &rate, sizeof rate) != sizeof rate) rate = 0;
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return rate;
}

}  // namespace tardix::bench
