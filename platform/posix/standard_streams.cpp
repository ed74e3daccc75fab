// POSIX only: reopening closed standard descriptors on /dev/null.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tardix::platform {

bool OpenClosedStandardStreams() {
  bool all_open = true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // fcntl(2): F_GETFD fails with EBADF exactly when fd is not open.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == -1) {
      all_open = false;
      continue;
    }
    // open(2) returns the lowest free number, which is fd unless a lower
    // descriptor stayed closed; move it there in that case.
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) all_open = false;
    }
  }
  return all_open;
}

}  // namespace tardix::platform
