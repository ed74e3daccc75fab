// The controlling terminal as a job-control shell uses it: whether this
// process's group has the foreground, handing the foreground to a child's
// group and taking it back.
#pragma once

#include <sys/types.h>

namespace tardix::platform {

class JobTerminal {
 public:
  // Opens the controlling terminal (close-on-exec). Without one, nothing
  // below does anything and InForeground is false. Handing the foreground
  // on from the background needs SIGTTOU blocked (tcsetpgrp(3));
  // HoldEndingSignals blocks it.
  JobTerminal();
  ~JobTerminal();
  JobTerminal(const JobTerminal&) = delete;
  JobTerminal& operator=(const JobTerminal&) = delete;

  // This process's group is the terminal's foreground group.
  bool InForeground() const;
  // Makes `group` the foreground group.
  bool GiveTo(pid_t group) const;
  // Gives the foreground back to this process's group when `group` has it.
  void TakeBackFrom(pid_t group) const;
  // The terminal was hung up (closed): the kernel has sent SIGHUP to its
  // foreground group and no group has the foreground any more.
  bool HungUp() const;

 private:
  int descriptor_ = -1;
};

}  // namespace tardix::platform
