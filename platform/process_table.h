// A read-only look at the system's processes and their threads: names and
// processor time, as the kernel shows them under /proc. Behind a virtual
// interface so that tests can give any table.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tardix::platform {

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // The ids of the processes that can be seen, in no particular order.
  virtual std::vector<pid_t> Processes() = 0;
  // The ids of a process's threads; empty when it has ended or is hidden.
  virtual std::vector<pid_t> Threads(pid_t process) = 0;
  // A process's or thread's name (comm, at most 15 bytes); nothing once gone.
  virtual std::optional<std::string> Name(pid_t process, pid_t thread) = 0;
  // The processor time a thread has used so far, in nanoseconds; nothing
  // once it has ended or when it cannot be read.
  virtual std::optional<uint64_t> RunTime(pid_t process, pid_t thread) = 0;
};

// This system's table, read from /proc.
ProcessTable& SystemProcessTable();

// This process's own id in the table, to leave itself out.
pid_t ThisProcessId();

}  // namespace tardix::platform
