// Launched programs at the lowest normal priority (nice 19). Used when the
// load got no raised scheduling at all: then it would run no higher than
// the program it is meant to slow down, unless that program runs lower.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "launchbox/wait_for_application.h"

namespace tardix {

class LowestPriorityProcesses final : public LaunchProcesses {
 public:
  static constexpr int kLowestNice = 19;

  explicit LowestPriorityProcesses(std::shared_ptr<LaunchProcesses> processes) : processes_(std::move(processes)) {}

  // Starts the program from a short-lived thread that first takes nice 19,
  // so the new process inherits it from birth, before it runs any code of
  // its own or starts threads. The calling thread keeps its own nice level
  // (an unprivileged thread could never lower it again). When that thread
  // cannot be created or cannot take nice 19, the program starts at the
  // caller's level rather than not at all.
  std::optional<platform::ProcessHandle> StartProcess(const std::string& path) override;
  void WaitForProcess(platform::ProcessHandle handle) override { processes_->WaitForProcess(handle); }

 private:
  std::shared_ptr<LaunchProcesses> processes_;
};

}  // namespace tardix
