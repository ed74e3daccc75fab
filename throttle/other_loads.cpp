// Looking for other processes' running loads through their load threads.
#include "throttle/other_loads.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "throttle/printable_name.h"

namespace tardix {
namespace {

constexpr char kLoadThreadPrefix[] = "tardix-load/";

using ThreadKey = std::pair<pid_t, pid_t>;

// Processor time of every load thread of every other process.
std::map<ThreadKey, uint64_t> LoadThreadTimes(platform::ProcessTable& table, pid_t self) {
  std::map<ThreadKey, uint64_t> times;
  for (const pid_t process : table.Processes()) {
    if (process == self) continue;
    for (const pid_t thread : table.Threads(process)) {
      const std::optional<std::string> name = table.Name(process, thread);
      if (!name || name->rfind(kLoadThreadPrefix, 0) != 0) continue;
      if (const std::optional<uint64_t> time = table.RunTime(process, thread)) times[{process, thread}] = *time;
    }
  }
  return times;
}

}  // namespace

std::vector<RunningLoad> FindRunningLoads(platform::ProcessTable& table, pid_t self,
                                          const std::function<void()>& between_looks) {
  const std::map<ThreadKey, uint64_t> before = LoadThreadTimes(table, self);
  if (before.empty()) return {};
  between_looks();
  std::vector<RunningLoad> loads;
  for (const auto& [key, time] : LoadThreadTimes(table, self)) {
    const auto earlier = before.find(key);
    if (earlier == before.end() || time <= earlier->second) continue;
    if (!loads.empty() && loads.back().process == key.first) continue;
    loads.push_back({key.first, table.Name(key.first, key.first).value_or("?")});
  }
  return loads;
}

std::string LoadsAddUpNotice(const std::vector<RunningLoad>& loads) {
  if (loads.empty()) return "";
  std::string which;
  for (const RunningLoad& load : loads) {
    if (!which.empty()) which += ", ";
    which += PrintableName(load.program) + ", process " + std::to_string(load.process);
  }
  const bool one = loads.size() == 1;
  return std::string("tardix-run: ") + (one ? "another load is running (" : "other loads are running (") +
         which + "); the loads add up, so the machine is slowed down more than -f alone says";
}

std::string NoticeOfOtherRunningLoads() {
  return LoadsAddUpNotice(FindRunningLoads(platform::SystemProcessTable(), getpid(), [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }));
}

}  // namespace tardix
