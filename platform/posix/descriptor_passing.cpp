// Packets with a descriptor beside them. Only POSIX code lives here.
#include "platform/posix/descriptor_passing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tardix::platform {

// Sender and receiver each wrap one buffer in a msghdr, with passed descriptors in a separate
// control area. The sender attaches that area only for a non-negative descriptor and keeps its own
// copy open; the receiver hands at most one descriptor to its caller, who then owns it.
int SendPacket(int socket, const void* data, std::size_t size, int descriptor) {
  iovec part{const_cast<void*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
  if (descriptor >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    // Length without the trailing padding, since the receiver derives its count from it.
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  }
  while (sendmsg(socket, &message, MSG_NOSIGNAL) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

ssize_t ReceivePacket(int socket, void* data, std::size_t size, int& descriptor, bool* truncated) {
  // Set first, so a failed receive also leaves -1; the loop below reads it as none taken yet.
  descriptor = -1;
  iovec part{data, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for a few: one is expected, more are received only to be closed.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))]{};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received = 0;
  while ((received = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (received < 0) return received;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // With a 16-byte header, three descriptors give (28 - 16) / 4 = 3.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int passed = -1;
      std::memcpy(&passed, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (descriptor < 0) {
        descriptor = passed;
      } else {
        // Already open in this process, so it would leak if merely ignored.
        close(passed);
      }
    }
  }
  // When cut, the returned size counts only the bytes kept.
  if (truncated != nullptr) *truncated = (message.msg_flags & MSG_TRUNC) != 0;
  return received;
}

}  // namespace tardix::platform
