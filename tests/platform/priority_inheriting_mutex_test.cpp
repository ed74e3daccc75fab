// The control mutex: exclusion, and the priority a realtime waiter lends to
// a normal-priority holder.
#include "platform/priority_inheriting_mutex.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/effective_priority.h"
#include "tests/support/wait_until.h"

namespace tardix::platform {
namespace {

using testing_support::EffectivePriority;
using testing_support::WaitUntil;


TEST(PriorityInheritingMutex, ExcludesAndIsUsableWithStandardLocks) {
  PriorityInheritingMutex mutex;
  EXPECT_TRUE(mutex.Inherits());
  std::unique_lock lock(mutex);
  // Starts at -1, so a thread that stored no result cannot pass for a refused (0) or a granted (1)
  // try_lock. The attempt runs in another thread because the holder of a standard mutex may not
  // try it again itself.
  std::atomic<int> taken{-1};
  std::thread other([&] { taken = mutex.try_lock() ? 1 : 0; });
  other.join();
  EXPECT_EQ(taken.load(), 0);
  lock.unlock();
  std::thread again([&] {
    taken = mutex.try_lock() ? 1 : 0;
    // Only the thread that took the mutex may unlock it, so this cannot be left to the test's main
    // thread.
    if (taken == 1) mutex.unlock();
  });
  again.join();
  EXPECT_EQ(taken.load(), 1);
}

TEST(PriorityInheritingMutex, ANormalPriorityHolderRunsAtTheLevelOfARealtimeWaiter) {
  constexpr int kWaiterPriority = 20;
  PriorityInheritingMutex mutex;
  std::atomic<bool> held{false};
  std::atomic<bool> waiter_ready{false};
  std::atomic<bool> waiter_refused{false};
  std::atomic<int> priority_while_waited_for{1000};

  std::thread holder([&] {
    std::lock_guard lock(mutex);
    // Set under the lock, so the waiter starts only once it is sure to find the mutex taken.
    held = true;
    const pid_t self = gettid();
    const int normal = EffectivePriority(self);
    // Holds until the waiter has lent its priority, or the waiter is gone.
    WaitUntil([&] { return waiter_refused.load() || (waiter_ready.load() && EffectivePriority(self) != normal); });
    priority_while_waited_for = EffectivePriority(self);
  });
  ASSERT_TRUE(WaitUntil([&] { return held.load(); }));

  std::thread waiter([&] {
    sched_param fifo{};
    fifo.sched_priority = kWaiterPriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) != 0) {
      // Tells the holder to stop waiting for a loan that will not come.
      waiter_refused = true;
      return;
    }
    // Set before the lock, which blocks. The flag alone therefore proves no loan, and the holder
    // also watches its own priority.
    waiter_ready = true;
    std::lock_guard lock(mutex);
  });
  waiter.join();
  holder.join();
  if (waiter_refused) GTEST_SKIP() << "realtime scheduling (SCHED_FIFO) not permitted here";
  // The kernel shows realtime priority p as -1 - p, so a waiter at 20 lifts the holder to -21.
  EXPECT_EQ(priority_while_waited_for.load(), -1 - kWaiterPriority);
}

}  // namespace
}  // namespace tardix::platform
