// The factor curve as an unprivileged user gets it, one mode per run:
//   obtain  - the scheduling start-up obtains (RealtimeKit realtime when
//             the service grants it); with nothing granted, also a program
//             at nice 19, as launched programs then start
//   high    - RealtimeKit's high priority only (MakeThreadHighPriority at
//             MinNiceLevel for the load threads and this thread)
//   none    - normal priority: another program, and one at nice 19
// Prints Markdown table rows. Usage: unprivileged_curve_bench MODE [SECONDS]
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/realtime_kit.h"
#include "platform/scheduling.h"
#include "throttle/kill_thread.h"
#include "throttle/load_scheduling.h"

namespace {

// Work units per second of an unpinned CPU-bound child at nice `nice` and
// normal scheduling.
double ChildThroughput(double seconds, int nice) {
  int channel[2];
  if (pipe(channel) != 0) std::abort();
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    sched_param normal{};
    sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &normal);
    setpriority(PRIO_PROCESS, 0, nice);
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

// The victim's speed under the load at each factor, against its speed alone
// (the mean of the baselines before and after).
void PrintCurve(tardix::TKillThread& generator, double seconds, int nice, const std::string& what) {
  double before = ChildThroughput(seconds, nice);
  for (const int factor : {10, 50, 98}) {
    std::fprintf(stderr, "unprivileged_curve_bench: %s, factor %d\n", what.c_str(), factor);
    generator.SetFactor(factor);
    const std::string notice = tardix::KeepLoadScheduling(generator).notice;
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    generator.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double loaded = ChildThroughput(seconds, nice);
    generator.Stop();
    const double after = ChildThroughput(seconds, nice);
    std::printf("| unprivileged user, %s: CPU-bound program%s at factor %d, vs. no load | %.1f %% | | |\n",
                what.c_str(), nice == 19 ? " at nice 19" : "", factor, 100.0 * loaded / ((before + after) / 2));
    before = after;
  }
}

std::string LoadThreadScheduling(const tardix::TKillThread& generator) {
  const std::vector<int> ids = generator.KernelThreadIds();
  if (ids.empty() || ids[0] == 0) return "no load thread";
  const tardix::platform::CurrentScheduling scheduling = tardix::platform::SchedulingOf(ids[0]);
  const char* policy = scheduling.policy == SCHED_RR ? "SCHED_RR" : scheduling.policy == SCHED_FIFO ? "SCHED_FIFO" : "normal";
  return std::string(policy) + " " + std::to_string(scheduling.priority) + ", nice " +
         std::to_string(tardix::platform::NiceOf(ids[0]));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "obtain";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 2;
  tardix::TKillThread generator;
  // Let every load thread record its kernel id before the service is asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  if (mode == "obtain") {
    const tardix::LoadScheduling scheduling = tardix::ObtainLoadScheduling(generator);
    if (!scheduling.notice.empty()) std::fprintf(stderr, "%s\n", scheduling.notice.c_str());
    const std::string what = scheduling.launch_at_lowest_priority ? "nothing granted" : "load " + LoadThreadScheduling(generator);
    PrintCurve(generator, seconds, 0, what);
    if (scheduling.launch_at_lowest_priority) PrintCurve(generator, seconds, 19, what);
  } else if (mode == "high") {
    auto service = tardix::platform::ConnectRealtimeKit(std::chrono::milliseconds(1000));
    tardix::platform::RealtimeKitLimits limits;
    tardix::platform::ServiceAnswer answer = service->ReadLimits(limits);
    if (answer.granted) answer = service->MakeThreadHighPriority(tardix::platform::CurrentThreadId(), limits.min_nice_level);
    for (const int id : generator.KernelThreadIds()) {
      if (answer.granted) answer = service->MakeThreadHighPriority(id, limits.min_nice_level);
    }
    if (!answer.granted) {
      std::printf("| unprivileged user, RealtimeKit high priority | not measured | | refused: %s |\n", answer.error.c_str());
      return 0;
    }
    tardix::platform::UseLevelsGrantedElsewhere({});
    PrintCurve(generator, seconds, 0, "RealtimeKit high priority, load " + LoadThreadScheduling(generator));
  } else {
    PrintCurve(generator, seconds, 0, "nothing granted");
    PrintCurve(generator, seconds, 19, "nothing granted");
  }
  generator.SetFactor(0);
  generator.ShutDown();
  return 0;
}
