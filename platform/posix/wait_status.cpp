// Reading a wait status.
#include "platform/posix/wait_status.h"

#include <sys/wait.h>

namespace tardix::platform {

// Reads each value only after its matching test succeeds, since WEXITSTATUS and WTERMSIG mean
// nothing otherwise.
ExitStatus ExitStatusFromWaitStatus(int status) {
  if (WIFEXITED(status)) return {ExitStatus::Ending::Exited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ExitStatus::Ending::Killed, WTERMSIG(status)};
  return {};
}

}  // namespace tardix::platform
