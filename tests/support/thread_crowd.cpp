// A process with many idle threads, for the tests that need a crowded
// machine: every process's threads are read when tardix-run looks for other
// loads. One more thread is named as a load thread ("tardix-load/0") and
// runs a little in every 10 ms, so it is taken for a running load.
//   thread_crowd COUNT READY NAME
// names the process NAME (any bytes: escapes too), makes COUNT idle
// threads and the load-like one, creates the file READY, and waits. It
// ends with its parent (PR_SET_PDEATHSIG), at SIGTERM, or after a minute
// by itself, whichever comes first.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLifetimeSeconds = 60;

void* Idle(void*) {
  for (;;) pause();
  return nullptr;
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Busy 2 ms of every 10 ms: its processor time moves between two looks.
void* LoadLike(void*) {
  pthread_setname_np(pthread_self(), "tardix-load/0");
  for (;;) {
    const double until = Now() + 0.002;
    while (Now() < until) {
    }
    usleep(8000);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (getppid() != parent) return 0;
  alarm(kLifetimeSeconds);  // SIGALRM's default action ends the process
  prctl(PR_SET_NAME, argv[3], 0, 0, 0);
  const long count = std::strtol(argv[1], nullptr, 10);
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 64 * 1024);
  for (long i = 0; i < count; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &small, Idle, nullptr) != 0) {
      std::perror("thread_crowd: pthread_create");
      return 1;
    }
  }
  pthread_t load;
  if (pthread_create(&load, &small, LoadLike, nullptr) != 0) return 1;
  FILE* ready = std::fopen(argv[2], "w");
  if (ready == nullptr || std::fclose(ready) != 0) return 1;
  for (;;) pause();
}
