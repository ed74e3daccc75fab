// A library a user could name in LD_PRELOAD: as a process loads it, it
// appends "pid=P CapEff=HEX" for that process (as /proc/self/status shows
// it) to the file PRELOAD_PROBE_RECORD names.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

__attribute__((constructor)) void Loaded() {
  const char* path = std::getenv("PRELOAD_PROBE_RECORD");
  if (path == nullptr) return;
  std::ifstream status("/proc/self/status");
  std::string effective = "?";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) == 0) effective = line.substr(line.find_first_not_of(" \t", 7));
  }
  std::ofstream(path, std::ios::app) << "pid=" << getpid() << " CapEff=" << effective << "\n";
}

}  // namespace
