// Exit statuses and the message for a command that did not run.
#include "run/exit_status.h"

#include <cerrno>
#include <cstring>

#include "platform/ending_signals.h"

namespace tardix::run {

int CommandStatus(const platform::ExitStatus& status) {
  switch (status.ending) {
    case platform::ExitStatus::Ending::Exited:
      return status.value;
    case platform::ExitStatus::Ending::Killed:
      return platform::SignalStatus(status.value);
    case platform::ExitStatus::Ending::Unknown:
      break;
  }
  return kUnknownStatus;
}

int StartFailureStatus(int error) { return error == ENOENT ? kNotFoundStatus : kNotExecutableStatus; }

std::string StartFailureMessage(const std::string& command, int error) {
  const bool searched = command.find('/') == std::string::npos;
  if (error == ENOENT && searched) return "tardix-run: " + command + ": command not found";
  // strerrordesc_np is glibc's thread-safe, untranslated strerror.
  const char* description = strerrordesc_np(error);
  return "tardix-run: " + command + ": " + (description ? description : "cannot run");
}

}  // namespace tardix::run
