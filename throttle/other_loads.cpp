// Looking for other processes' running loads through their load threads.
#include "throttle/other_loads.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "throttle/printable_name.h"

namespace tardix {
namespace {

// Detects loads in other processes by sampling the run times of threads with this name prefix
// twice and comparing the samples. NoticeOfOtherRunningLoads starts the chain: FindRunningLoads
// takes both samples, LoadsThatRan reduces them to one entry per process, and LoadsAddUpNotice
// words the result. The samples are maps sorted by process, then thread, and LoadsThatRan relies
// on that order.
constexpr char kLoadThreadPrefix[] = "tardix-load/";

}  // namespace

LoadThreadTimes OtherLoadThreadTimes(platform::ProcessTable& table, pid_t self) {
  LoadThreadTimes times;
  for (const pid_t process : table.Processes()) {
    if (process == self) continue;
    for (const pid_t thread : table.Threads(process)) {
      const std::optional<std::string> name = table.Name(process, thread);
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      if (!name || name->rfind(kLoadThreadPrefix, 0) != 0) continue;
      if (const std::optional<uint64_t> time = table.RunTime(process, thread)) times[{process, thread}] = *time;
    }
  }
  return times;
}

std::vector<RunningLoad> LoadsThatRan(const LoadThreadTimes& before, const LoadThreadTimes& after,
                                      platform::ProcessTable& table) {
  std::vector<RunningLoad> loads;
  for (const auto& [key, time] : after) {
    const auto earlier = before.find(key);
    // Both tests are strict: a known thread going from 5,000,000 to 5,000,001 ran, while a new one
    // at exactly 2,000,000 did not.
    const bool ran = earlier == before.end() ? time > kStartedThreadNanoseconds : time > earlier->second;
    if (!ran) continue;
    // A process's threads are adjacent in the sorted map, so checking the last entry is enough to
    // list it once.
    if (!loads.empty() && loads.back().process == key.first) continue;
    loads.push_back({key.first, table.Name(key.first, key.first).value_or("?")});
  }
  return loads;
}

std::vector<RunningLoad> FindRunningLoads(platform::ProcessTable& table, pid_t self,
                                          const std::function<void()>& between_looks) {
  const LoadThreadTimes before = OtherLoadThreadTimes(table, self);
  if (before.empty()) return {};
  between_looks();
  // Threads that were not there at the first look are left out: 100 ms
  // say too little about a thread that has just started.
  LoadThreadTimes after = OtherLoadThreadTimes(table, self);
  std::erase_if(after, [&before](const auto& entry) { return !before.contains(entry.first); });
  return LoadsThatRan(before, after, table);
}

std::string LoadsText(const std::vector<RunningLoad>& loads) {
  std::string which;
  for (const RunningLoad& load : loads) {
    if (!which.empty()) which += ", ";
    which += PrintableName(load.program) + ", process " + std::to_string(load.process);
  }
  return which;
}

std::string LoadsAddUpNotice(const std::vector<RunningLoad>& loads, const std::string& option) {
  if (loads.empty()) return "";
  // Counts processes, so one process with eight load threads still gets the singular.
  const bool one = loads.size() == 1;
  return std::string("tardix-run: ") + (one ? "another load is running (" : "other loads are running (") +
         LoadsText(loads) + "); the loads add up, so the machine is slowed down more than " + option + " alone says";
}

std::string NoticeOfOtherRunningLoads(const std::string& option) {
  // Blocks the calling thread for 100 ms when the first look found load threads.
  return LoadsAddUpNotice(FindRunningLoads(platform::SystemProcessTable(), platform::ThisProcessId(), [] {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                          }),
                          option);
}

}  // namespace tardix
