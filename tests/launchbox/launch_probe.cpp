// The launched program of the launch tests. It records what it was started
// with into the file named by LAUNCH_PROBE_RECORD (written whole, then
// renamed into place), appends one line to LAUNCH_PROBE_LOG if set, then
// exits at once, after LAUNCH_PROBE_HOLD_MS milliseconds, or when the file
// named by LAUNCH_PROBE_UNTIL exists (checked every 5 ms, for at most
// 120 s so that a failed test leaves nothing behind).
//
// Record lines: "pid=", "arg=" (one per argument), "cwd=", "policy=" (the
// scheduling policy number), "blocked=" (1 when any signal is blocked),
// "sigdefault=" (1 when SIGRTMIN+2 and SIGRTMIN+3 have the default
// handler), "fds=" (open descriptors, comma separated).
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::string OpenDescriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    if (!list.empty()) list += ',';
    list += entry->d_name;
  }
  closedir(dir);
  return list;
}

bool AnySignalBlocked() {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&mask, signal) == 1) return true;
  }
  return false;
}

bool DefaultHandler(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler == SIG_DFL;
}

void SleepMs(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else opens a descriptor.
  const std::string fds = OpenDescriptors();
  std::string record = "pid=" + std::to_string(getpid()) + "\n";
  for (int i = 0; i < argc; ++i) record += std::string("arg=") + argv[i] + "\n";
  char cwd[4096] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  record += std::string("cwd=") + cwd + "\n";
  record += "policy=" + std::to_string(sched_getscheduler(0)) + "\n";
  record += std::string("blocked=") + (AnySignalBlocked() ? "1" : "0") + "\n";
  record += std::string("sigdefault=") + (DefaultHandler(SIGRTMIN + 2) && DefaultHandler(SIGRTMIN + 3) ? "1" : "0") + "\n";
  record += "fds=" + fds + "\n";

  if (const char* path = std::getenv("LAUNCH_PROBE_RECORD")) {
    const std::string temporary = std::string(path) + ".part";
    if (FILE* file = std::fopen(temporary.c_str(), "w")) {
      std::fputs(record.c_str(), file);
      std::fclose(file);
      std::rename(temporary.c_str(), path);
    }
  }
  if (const char* path = std::getenv("LAUNCH_PROBE_LOG")) {
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%d\n", static_cast<int>(getpid()));
      std::fclose(file);
    }
  }
  if (const char* hold = std::getenv("LAUNCH_PROBE_HOLD_MS")) SleepMs(std::atol(hold));
  if (const char* until = std::getenv("LAUNCH_PROBE_UNTIL")) {
    for (int i = 0; i < 24'000 && access(until, F_OK) != 0; ++i) SleepMs(5);
  }
  return 0;
}
