// The program the starter tests start. It takes no arguments (the launcher
// passes only its path) and works beside itself: it writes what it runs
// with to "<its path>.report" (written whole, then renamed into place),
// and when "<its path>.hold" exists, waits until that file is gone (for at
// most 60 s, so a failed test leaves nothing behind).
//
// Report lines: "cwd=", "nice=", "policy=" (the scheduling policy number),
// "rttime=SOFT HARD" (RLIMIT_RTTIME from /proc/self/limits, in microseconds
// or "unlimited"),
// "CapEff=", "CapPrm=", "CapInh=", "CapAmb=" (as in /proc/self/status),
// "fds=" (open descriptors, comma separated).
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string OpenDescriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    if (!list.empty()) list += ',';
    list += entry->d_name;
  }
  closedir(dir);
  return list;
}

// The soft and hard RLIMIT_RTTIME as /proc/self/limits shows them.
std::string RealtimeTimeout() {
  std::ifstream limits("/proc/self/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max realtime timeout", 0) != 0) continue;
    std::istringstream fields(line.substr(std::strlen("Max realtime timeout")));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return "?";
}

std::string CapabilityLines() {
  std::ifstream status("/proc/self/status");
  std::string lines;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Cap", 0) != 0 || line.rfind("CapBnd", 0) == 0) continue;
    std::string compact;
    for (const char c : line) {
      if (c != ' ' && c != '\t') compact += c;
    }
    const std::size_t colon = compact.find(':');
    if (colon != std::string::npos) compact[colon] = '=';
    lines += compact + "\n";
  }
  return lines;
}

}  // namespace

int main(int, char** argv) {
  // Before anything else opens a descriptor.
  const std::string fds = OpenDescriptors();
  // Its own file, wherever it was started from and with whatever name.
  char exe[4096] = "";
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string self = length > 0 ? std::string(exe, static_cast<std::size_t>(length)) : argv[0];
  char cwd[4096] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  std::string report = std::string("cwd=") + cwd + "\n";
  report += "nice=" + std::to_string(nice) + "\n";
  report += "policy=" + std::to_string(sched_getscheduler(0)) + "\n";
  report += "rttime=" + RealtimeTimeout() + "\n";
  report += CapabilityLines();
  report += "fds=" + fds + "\n";
  {
    std::ofstream out(self + ".report.part");
    out << report;
  }
  std::rename((self + ".report.part").c_str(), (self + ".report").c_str());

  const std::string hold = self + ".hold";
  for (int i = 0; i < 12'000 && access(hold.c_str(), F_OK) == 0; ++i) {
    timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}
