// What the program starter and its users send each other (internal to
// platform/posix). Every message is one packet on a SOCK_SEQPACKET socket.
//
// - A request, on the starter's socket: one byte of flags, then the caller's
//   current directory, the working directory and each argument, each ended
//   by a NUL; with it (SCM_RIGHTS) one end of a socket pair made for this
//   start, on which the starter answers.
// - On that pair: a StartReply once the program was loaded or failed (with
//   the program's pidfd beside it when one could be opened), then an
//   EndReply when the program has ended and was reaped. The starter then
//   closes its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tardix::platform::starter_protocol {

enum Flags : uint8_t { kLowestPriority = 1, kDiscardOutput = 2 };

// The largest request: far beyond any path, small enough for one packet.
constexpr std::size_t kMaxRequest = 64 * 1024;

struct StartReply {
  int32_t error;  // 0: started
  int32_t pid;
};

struct EndReply {
  int32_t ending;  // ExitStatus::Ending
  int32_t value;
};

// The starter's body, in the forked process: serves requests on `socket`
// until end of file there, then ends the process. Never returns.
[[noreturn]] void ServeStartRequests(int socket);

}  // namespace tardix::platform::starter_protocol
