// A thread body for tests of suspendable threads: counts as fast as it can
// until told to stop, so a test sees from the count whether it runs.
#pragma once

#include <atomic>
#include <cstdint>

namespace tardix::testing_support {

struct Counter {
  std::atomic<uint64_t> steps{0};
  std::atomic<bool> stop{false};
};

// The body; `raw` is the Counter.
inline void CountUntilStopped(void* raw) {
  auto& counter = *static_cast<Counter*>(raw);
  while (!counter.stop.load(std::memory_order_relaxed)) counter.steps.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace tardix::testing_support
