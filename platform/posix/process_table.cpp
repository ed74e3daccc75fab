// /proc implementation of platform/process_table.h. Only Linux code lives here.
#include "platform/process_table.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tardix::platform {
namespace {

// The numeric names in a /proc folder.
std::vector<pid_t> NumericEntries(const std::string& folder) {
  std::vector<pid_t> ids;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return ids;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
  }
  closedir(dir);
  return ids;
}

std::string ThreadFolder(pid_t process, pid_t thread) {
  return "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread);
}

// Clock ticks to nanoseconds.
uint64_t TicksToNanoseconds(uint64_t ticks) {
  static const long ticks_per_second = sysconf(_SC_CLK_TCK);
  return ticks * (1000000000ULL / static_cast<uint64_t>(ticks_per_second > 0 ? ticks_per_second : 100));
}

class ProcFileSystem : public ProcessTable {
 public:
  std::vector<pid_t> Processes() override { return NumericEntries("/proc"); }

  std::vector<pid_t> Threads(pid_t process) override {
    return NumericEntries("/proc/" + std::to_string(process) + "/task");
  }

  std::optional<std::string> Name(pid_t process, pid_t thread) override {
    std::ifstream file(ThreadFolder(process, thread) + "/comm");
    std::string name;
    if (!std::getline(file, name)) return std::nullopt;
    return name;
  }

  std::optional<uint64_t> RunTime(pid_t process, pid_t thread) override {
    // schedstat's first field is the time on a processor in nanoseconds;
    // stat's utime and stime count whole clock ticks only, the fallback
    // for kernels without scheduler statistics.
    {
      std::ifstream file(ThreadFolder(process, thread) + "/schedstat");
      uint64_t nanoseconds = 0;
      if (file >> nanoseconds) return nanoseconds;
    }
    std::ifstream file(ThreadFolder(process, thread) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The name may hold blanks and parentheses: fields count from the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    uint64_t user = 0, system = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int number = 3; number <= 13; ++number) {
      if (!(fields >> field)) return std::nullopt;
    }
    if (!(fields >> user >> system)) return std::nullopt;
    return TicksToNanoseconds(user + system);
  }
};

}  // namespace

pid_t ThisProcessId() { return getpid(); }

ProcessTable& SystemProcessTable() {
  static ProcFileSystem table;
  return table;
}

}  // namespace tardix::platform
