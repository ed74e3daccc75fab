// Starting launched programs at nice 19 from a helper thread.
#include "launchbox/lowest_priority_processes.h"

#include <system_error>
#include <thread>

#include "platform/scheduling.h"

namespace tardix {

std::optional<platform::ProcessHandle> LowestPriorityProcesses::StartProcess(const std::string& path) {
  std::optional<platform::ProcessHandle> started;
  try {
    std::thread starter([&] {
      platform::SetCurrentThreadNice(kLowestNice);
      started = processes_->StartProcess(path);
    });
    // Joining before `started` is read orders the thread's write ahead of that read.
    starter.join();
  } catch (const std::system_error&) {
    // Reached when the thread could not be created; the lambda has not run then, so the program is
    // not started twice.
    return processes_->StartProcess(path);
  }
  return started;
}

}  // namespace tardix
