// Runs a call that must return, and turns a hang into a test failure: a
// call still running after the limit ends the test process with a message,
// since a blocked thread cannot be taken back.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace tardix::testing_support {

inline void ReturnsWithin(const char* what, const std::function<void()>& call,
                          std::chrono::seconds limit = std::chrono::seconds(20)) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s still blocked after %lld s\n", what, static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

}  // namespace tardix::testing_support
