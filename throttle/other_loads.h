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

#include <functional>
#include <string>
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

// One line for standard error about the loads found, or "" for none:
// "tardix-run: another load is running (tardix, process 1234); the loads
// add up, so the machine is slowed down more than -f alone says". Each
// program's name is shown through PrintableName: another process chose it.
std::string LoadsAddUpNotice(const std::vector<RunningLoad>& loads);

// The notice for this system and this process: FindRunningLoads with the
// two looks 100 ms apart (many cycles of any running load), at once when no
// other process has load threads at all.
std::string NoticeOfOtherRunningLoads();

}  // namespace tardix
