// Polls a condition that another thread makes true, up to a generous limit:
// the limit only keeps a broken test from hanging, it times nothing.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tardix::testing_support {

template <class Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits until thread `kernel_id` of this process is asleep (state S in
// /proc/self/task/<id>/stat, proc(5)): a suspended thread has then finished
// the last instructions of its way into the wait and uses no more time.
inline bool WaitUntilAsleep(int kernel_id) {
  return WaitUntil([kernel_id] {
    std::ifstream stat("/proc/self/task/" + std::to_string(kernel_id) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
  });
}

}  // namespace tardix::testing_support
