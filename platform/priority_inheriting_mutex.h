// A mutex whose holder runs at the priority of the highest thread waiting
// for it, so that a normal-priority holder cannot keep a realtime waiter
// behind the realtime load (priority inversion).
#pragma once

namespace tardix::platform {

// A pthread mutex with the PTHREAD_PRIO_INHERIT protocol
// (pthread_mutexattr_setprotocol(3)). Meets the standard's Lockable
// requirements, so std::lock_guard and std::unique_lock take it. Not
// recursive. When the system refuses the protocol at construction, it is an
// ordinary mutex (Inherits() then says false): locking still excludes, only
// the priority boost is missing.
class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex();
  ~PriorityInheritingMutex();

  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  // Whether the system took the protocol. The program works either way and
  // does not ask; priority_inheriting_mutex_test does, so that a machine
  // without the protocol fails the test instead of passing by chance.
  bool Inherits() const { return inherits_; }

 private:
  // pthread_mutex_t, kept opaque so that this header stays portable; the
  // size and alignment are checked against the real type in the .cpp.
  alignas(8) unsigned char storage_[40];
  bool inherits_ = false;
};

}  // namespace tardix::platform
