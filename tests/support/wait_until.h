// Polls a condition that another thread makes true, up to a generous limit:
// the limit only keeps a broken test from hanging, it times nothing.
#pragma once

#include <chrono>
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

}  // namespace tardix::testing_support
