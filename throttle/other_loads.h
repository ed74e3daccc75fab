// Finding the loads of other Tardix processes (the window or tardix-run)
// that are running now. Loads add up: a second one makes the first one's
// factor meaningless, and a user starting one should know.
//
// A load thread is named "tardix-load/<processor>"; a stopped load's
// threads wait and use no processor time, a running one's use some in
// every cycle (a few milliseconds long), whatever the factor. So a process
// runs a load when one of its load threads used processor time between two
// looks a short while apart.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_table.h"

namespace tardix {

struct RunningLoad {
  pid_t process = 0;
  std::string program;  // the process's name, e.g. "tardix" or "tardix-run"
};

// The other processes than `self` running a load: looks at every load
// thread's processor time, calls `between_looks` (a short sleep in the
// program), and looks again. In order of process id.
std::vector<RunningLoad> FindRunningLoads(platform::ProcessTable& table, pid_t self,
                                          const std::function<void()>& between_looks);

// The processor time every load thread of the processes other than `self`
// has used so far, by process and thread.
using LoadThreadTimes = std::map<std::pair<pid_t, pid_t>, uint64_t>;
LoadThreadTimes OtherLoadThreadTimes(platform::ProcessTable& table, pid_t self);

// A new load thread that has used more than this ran a load: making a
// thread and parking it takes far less, one cycle of any load far more.
inline constexpr uint64_t kStartedThreadNanoseconds = 2'000'000;

// The processes whose loads ran between two looks: a load thread in both
// that used more in the second, or one only in the second that used more
// than kStartedThreadNanoseconds. In order of process id, each once.
std::vector<RunningLoad> LoadsThatRan(const LoadThreadTimes& before, const LoadThreadTimes& after,
                                      platform::ProcessTable& table);

// "tardix, process 1234, tardix-run, process 34": each program's name
// shown through PrintableName, since another process chose it.
std::string LoadsText(const std::vector<RunningLoad>& loads);

// One line for standard error about the loads found, or "" for none:
// "tardix-run: another load is running (tardix, process 1234); the loads
// add up, so the machine is slowed down more than -f alone says", naming
// `option`, the one that set this run's load (-f, --slower, --speed).
std::string LoadsAddUpNotice(const std::vector<RunningLoad>& loads, const std::string& option = "-f");

// The notice for this system and this process: FindRunningLoads with the
// two looks 100 ms apart (many cycles of any running load), at once when no
// other process has load threads at all.
std::string NoticeOfOtherRunningLoads(const std::string& option = "-f");

}  // namespace tardix
