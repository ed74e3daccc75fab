// POSIX implementation of platform/job_terminal.h. Only POSIX code lives
// here.
#include "platform/job_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tardix::platform {

JobTerminal::JobTerminal() {
  descriptor_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

JobTerminal::~JobTerminal() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool JobTerminal::InForeground() const { return descriptor_ >= 0 && tcgetpgrp(descriptor_) == getpgrp(); }

bool JobTerminal::GiveTo(pid_t group) const { return descriptor_ >= 0 && tcsetpgrp(descriptor_, group) == 0; }

void JobTerminal::TakeBackFrom(pid_t group) const {
  if (descriptor_ >= 0 && tcgetpgrp(descriptor_) == group) tcsetpgrp(descriptor_, getpgrp());
}

bool JobTerminal::HungUp() const {
  // A hung-up terminal answers every request but TIOCSPGRP with EIO.
  return descriptor_ >= 0 && tcgetpgrp(descriptor_) < 0 && errno == EIO;
}

}  // namespace tardix::platform
