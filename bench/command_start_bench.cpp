// Measures how long tardix-run takes to start its command: from just before
// `tardix-run -f 0 -- COMMAND` is spawned to the command's first moment
// (the command is this program again, writing the CLOCK_MONOTONIC time it
// started at). On a quiet machine, then with a crowd of idle threads and
// one thread named as a running load in another process (tardix-run reads
// every process's threads to find other loads). Prints one Markdown table
// row per crowd (| measure | Tardix | virtual speed shown | reference |).
// Usage: command_start_bench [runs per crowd, default 9]
//        command_start_bench --stamp FILE       (the command itself)
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/median.h"

extern char** environ;

namespace {

using tardix::bench::Median;

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void* Idle(void*) {
  for (;;) pause();
  return nullptr;
}

// Busy 2 ms of every 10 ms, so tardix-run takes it for a running load.
void* LoadLike(void*) {
  pthread_setname_np(pthread_self(), "tardix-load/0");
  for (;;) {
    const long long until = MonotonicNanoseconds() + 2000000;
    while (MonotonicNanoseconds() < until) {
    }
    usleep(8000);
  }
  return nullptr;
}

// A process with `threads` idle threads and a load-like one; 0 when it
// could not be made. It dies with this one.
pid_t StartCrowd(int threads) {
  int ready[2];
  if (pipe(ready) != 0) return 0;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    close(ready[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(0);
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 64 * 1024);
    pthread_t thread;
    for (int i = 0; i < threads; ++i) {
      if (pthread_create(&thread, &small, Idle, nullptr) != 0) _exit(1);
    }
    if (pthread_create(&thread, &small, LoadLike, nullptr) != 0) _exit(1);
    const char done = 1;
    if (write(ready[1], &done, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char done = 0;
  const bool made = read(ready[0], &done, 1) == 1;
  close(ready[0]);
  if (!made) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
  }
  return pid;
}

// Seconds from the spawn to the command's start, or a negative number.
double StartDelay(const std::string& self, const std::string& stamp) {
  std::remove(stamp.c_str());
  std::vector<std::string> words = {TARDIX_BENCH_TARDIX_RUN, "-f", "0", "--", self, "--stamp", stamp};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const long long before = MonotonicNanoseconds();
  const int spawned = posix_spawn(&pid, words.front().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(stamp);
  long long started = 0;
  if (!(in >> started)) return -1;
  return static_cast<double>(started - before) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const long long started = MonotonicNanoseconds();
  if (argc == 3 && std::string(argv[1]) == "--stamp") {
    std::ofstream(argv[2]) << started << "\n";
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  char folder_template[] = "/tmp/command-start-bench-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) return 1;
  const std::string stamp = std::string(folder_template) + "/stamp";

  double quiet_median = 0;
  for (const int threads : {0, 3000, 20000}) {
    std::fprintf(stderr, "command_start_bench: %d more threads\n", threads);
    const pid_t crowd = threads > 0 ? StartCrowd(threads) : 0;
    if (threads > 0 && crowd == 0) {
      std::printf("| tardix-run's command start with %d more threads | not measured | | the threads could not be made |\n",
                  threads);
      continue;
    }
    std::vector<double> delays;
    for (int run = 0; run < runs; ++run) {
      const double delay = StartDelay(self, stamp);
      if (delay >= 0) delays.push_back(delay);
    }
    if (crowd > 0) {
      kill(crowd, SIGKILL);
      waitpid(crowd, nullptr, 0);
    }
    if (delays.empty()) {
      std::printf("| tardix-run's command start with %d more threads | not measured | | no run started its command |\n",
                  threads);
      continue;
    }
    const double median = Median(delays);
    const double worst = *std::max_element(delays.begin(), delays.end());
    if (threads == 0) {
      quiet_median = median;
      std::printf("| tardix-run -f 0: exec to the command's start, median / worst of %zu | %.1f ms / %.1f ms | | "
                  "quiet machine |\n",
                  delays.size(), median * 1e3, worst * 1e3);
    } else {
      std::printf("| same with %d more threads and a running load elsewhere, median / worst of %zu | %.1f ms / %.1f "
                  "ms | | %+.1f ms against the quiet median |\n",
                  threads, delays.size(), median * 1e3, worst * 1e3, (median - quiet_median) * 1e3);
    }
    std::fflush(stdout);
  }
  std::remove(stamp.c_str());
  rmdir(folder_template);
  return 0;
}
