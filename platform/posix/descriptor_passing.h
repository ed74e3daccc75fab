// One packet on a SOCK_SEQPACKET socket with a file descriptor beside it
// (SCM_RIGHTS, unix(7)), as the program starter and its users exchange
// them. Internal to platform/posix. Only POSIX code lives here.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tardix::platform {

// Sends `size` bytes from `data` as one packet, with `descriptor` beside it
// unless it is -1. Goes on after an interrupting signal, and a peer that has
// gone raises no SIGPIPE. Returns 0, or the error number.
int SendPacket(int socket, const void* data, std::size_t size, int descriptor);

// Receives one packet into `data`. Returns its size, 0 at end of file, or
// -1 with errno set (EINTR is retried). The first descriptor passed with it
// lands in `descriptor` (close-on-exec), -1 when none came; any more are
// closed. `truncated`, when given, says whether the packet was longer than
// `size`.
ssize_t ReceivePacket(int socket, void* data, std::size_t size, int& descriptor, bool* truncated = nullptr);

}  // namespace tardix::platform
