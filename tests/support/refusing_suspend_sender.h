// A suspend request sender in front of the real one that refuses every
// request, as a full pending-signal queue does, while `refuse` is set.
#pragma once

#include <atomic>
#include <cerrno>

#include "platform/suspendable_thread.h"

namespace tardix {

class RefusingSuspendSender : public platform::SuspendRequestSender {
 public:
  int Send(platform::SuspendableThread& thread) override {
    if (refuse.load()) return EAGAIN;
    return platform::SystemSuspendRequestSender().Send(thread);
  }
  std::atomic<bool> refuse{false};
};

}  // namespace tardix
