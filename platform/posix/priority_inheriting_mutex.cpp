// POSIX implementation of platform/priority_inheriting_mutex.h. Only POSIX
// code lives here.
#include "platform/priority_inheriting_mutex.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace tardix::platform {
namespace {

pthread_mutex_t* Native(unsigned char* storage) { return std::launder(reinterpret_cast<pthread_mutex_t*>(storage)); }

}  // namespace

PriorityInheritingMutex::PriorityInheritingMutex() {
  static_assert(sizeof storage_ >= sizeof(pthread_mutex_t));
  static_assert(alignof(PriorityInheritingMutex) >= alignof(pthread_mutex_t));
  pthread_mutexattr_t attributes;
  bool configured = pthread_mutexattr_init(&attributes) == 0;
  inherits_ = configured && pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0;
  auto* mutex = new (storage_) pthread_mutex_t;
  if (pthread_mutex_init(mutex, configured ? &attributes : nullptr) != 0) {
    // The protocol was refused after all; an ordinary mutex cannot be.
    inherits_ = false;
    if (pthread_mutex_init(mutex, nullptr) != 0) std::abort();
  }
  if (configured) pthread_mutexattr_destroy(&attributes);
}

PriorityInheritingMutex::~PriorityInheritingMutex() { pthread_mutex_destroy(Native(storage_)); }

// A lock that fails (EDEADLK and the like) is a broken caller; going on
// without the exclusion would corrupt what the mutex guards.
void PriorityInheritingMutex::lock() {
  if (pthread_mutex_lock(Native(storage_)) != 0) std::abort();
}

bool PriorityInheritingMutex::try_lock() { return pthread_mutex_trylock(Native(storage_)) == 0; }

void PriorityInheritingMutex::unlock() { pthread_mutex_unlock(Native(storage_)); }

}  // namespace tardix::platform
