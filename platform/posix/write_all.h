// Writing a whole buffer at an offset through FileOps. Only POSIX code
// lives here.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "platform/file_ops.h"

namespace tardix::platform {

// pwrite(2) may write less than asked; loops until all is written, resuming
// after EINTR. False with errno set when a write fails; a write that takes
// nothing counts as a full disk (ENOSPC).
bool WriteAllAt(FileOps& ops, int fd, std::string_view bytes, off_t offset);

}  // namespace tardix::platform
