// Runs a call that must return, and turns a hang into a test failure: a
// call still running after the limit ends the test process with a message,
// since a blocked thread cannot be taken back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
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

namespace tardix::testing_support {

// Ends the test process with a message when `progress` has not moved for
// `limit` while the owner lives: for loops of calls that must each return,
// where a thread per call would cost more than the calls.
class Watchdog {
 public:
  Watchdog(const char* what, const std::atomic<long>& progress, std::chrono::seconds limit = std::chrono::seconds(20))
      : thread_([this, what, &progress, limit] {
          long last = progress.load();
          auto last_change = std::chrono::steady_clock::now();
          std::unique_lock lock(mutex_);
          while (!done_) {
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            const long now = progress.load();
            if (now != last) {
              last = now;
              last_change = std::chrono::steady_clock::now();
            } else if (!done_ && std::chrono::steady_clock::now() - last_change > limit) {
              std::fprintf(stderr, "FAILED: %s blocked at step %ld for %lld s\n", what, now,
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(1);
            }
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace tardix::testing_support
