// POSIX implementation of platform/suspendable_thread.h. Only POSIX code
// lives here.
//
// Suspension is signal based, with a request that the thread acknowledges.
// `request` counts changes of the wanted state: odd means "halt", even
// "run". Suspend makes it odd and sends SuspendSignal() to the thread. The
// handler reads the request; when it is odd, it stores it in `acknowledged`
// and waits on a futex until the request changes, so the thread stops at
// whatever instruction it was executing and continues there. When it is
// even, nothing is asked of this thread and the handler returns at once: a
// stray signal, or a request that was sent twice, halts nothing.
//
// A signal can be refused (EAGAIN once RLIMIT_SIGPENDING is reached) or lost
// (a tracer detaching while it holds the signal, ptrace(2)). The suspending
// side therefore waits for the acknowledgement with a time-out and sends
// again; it gives up after a limit, withdraws the request and says so.
// Resuming is a futex wake, which needs no signal and cannot be refused.
//
// The handler only reads and writes atomics and makes futex system calls,
// which are async-signal-safe, and it keeps errno (signal-safety(7)).
#include "platform/suspendable_thread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/reserved_signals.h"

namespace tardix::platform {

struct SuspendableThread::Control {
  pthread_t thread{};
  clockid_t processor_clock{};  // the thread's CPU-time clock (pthread_getcpuclockid)
  sem_t start_gate{};           // posted by the first Resume
  std::atomic<uint32_t> request{0};       // futex word: odd while a halt is wanted
  std::atomic<uint32_t> acknowledged{0};  // futex word: the last request the thread has answered
  std::atomic<bool> cancelled{false};     // ended before it started
  std::atomic<bool> exiting{false};       // the body has returned
  std::atomic<int64_t> final_processor_time_ns{0};
};

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a lock-free 32-bit atomic is used as a futex word");

uint32_t* FutexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

// Sleeps while `word` still holds `expected`, at most `timeout` (null: no
// limit; measured on CLOCK_MONOTONIC, futex(2)). Returns on a wake, a
// change, a signal or the time-out alike: callers look at the word again.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* timeout = nullptr) {
  syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

int64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

timespec Microseconds(int64_t microseconds) {
  timespec span{};
  span.tv_sec = static_cast<time_t>(microseconds / 1'000'000);
  span.tv_nsec = static_cast<long>(microseconds % 1'000'000) * 1'000;
  return span;
}

// The control block of the thread running this code. initial-exec TLS is a
// plain offset from the thread pointer, so reading it in a signal handler
// cannot allocate.
thread_local SuspendableThread::Control* tls_control __attribute__((tls_model("initial-exec"))) = nullptr;

void OnSuspendSignal(int) {
  const int saved_errno = errno;
  SuspendableThread::Control* control = tls_control;  // null on threads not of this class
  if (control != nullptr) {
    uint32_t wanted = control->request.load(std::memory_order_acquire);
    // Odd: a halt is asked. Stays in the loop while the requests go on
    // asking one: a Resume and the next Suspend may both come while this
    // thread is still on its way out of the wait.
    while ((wanted & 1) != 0) {
      control->acknowledged.store(wanted, std::memory_order_release);
      FutexWake(control->acknowledged);
      // A thread whose body has returned is ending; holding it would only
      // keep WaitFor from its join.
      if (control->exiting.load(std::memory_order_acquire)) break;
      uint32_t now = wanted;
      while ((now = control->request.load(std::memory_order_acquire)) == wanted) {
        FutexWait(control->request, wanted);
      }
      wanted = now;
    }
  }
  errno = saved_errno;
}

// Installs the handler, once per process. Another handler already on the
// signal belongs to some other part of the process (a library using the
// same number); taking the number from it would break that part, and a
// thread without our handler could not be halted. A default or ignored
// disposition is free to take: an ignored one may be inherited through
// exec from whatever started the program.
bool InstallHandlerOnce() {
  static const bool installed = [] {
    struct sigaction current {};
    if (sigaction(SuspendSignal(), nullptr, &current) != 0) return false;
    const bool ours = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == OnSuspendSignal;
    const bool free = (current.sa_flags & SA_SIGINFO) == 0 &&
                      (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN);
    if (ours) return true;
    if (!free) return false;
    struct sigaction suspend {};
    suspend.sa_handler = OnSuspendSignal;
    sigemptyset(&suspend.sa_mask);
    // The signal itself stays blocked while the handler runs (no
    // SA_NODEFER): a second request waits until the thread has left.
    suspend.sa_flags = SA_RESTART;
    return sigaction(SuspendSignal(), &suspend, nullptr) == 0;
  }();
  return installed;
}

void OurSignals(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SuspendSignal());
}

// sem_wait until posted, whatever signals arrive meanwhile.
void WaitPosted(sem_t* semaphore) {
  while (sem_wait(semaphore) != 0 && errno == EINTR) {
  }
}

}  // namespace

class SystemSender final : public SuspendRequestSender {
 public:
  int Send(SuspendableThread& thread) override { return thread.SendSuspendSignal(); }
};

SuspendRequestSender& SystemSuspendRequestSender() {
  static SystemSender sender;
  return sender;
}

int SuspendableThread::SendSuspendSignal() { return pthread_kill(control_->thread, SuspendSignal()); }

std::unique_ptr<SuspendableThread> SuspendableThread::CreateSuspended(Body body, void* argument, int processor,
                                                                     const char* name,
                                                                     SuspendRequestSender* sender) {
  if (!InstallHandlerOnce()) return nullptr;
  std::unique_ptr<SuspendableThread> self(new SuspendableThread());
  self->body_ = body;
  self->argument_ = argument;
  self->sender_ = sender != nullptr ? sender : &SystemSuspendRequestSender();
  self->control_ = new Control();
  bool gate_made = false;
  // Until the thread runs, a failure undoes what was made so far.
  const auto give_up = [&self, &gate_made] {
    if (gate_made) sem_destroy(&self->control_->start_gate);
    delete self->control_;
    self->control_ = nullptr;
    return nullptr;
  };
  gate_made = sem_init(&self->control_->start_gate, 0, 0) == 0;
  if (!gate_made) return give_up();

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return give_up();
  // Threads inherit their creator's scheduling by default; a thread created
  // by a realtime GUI thread must not run at the GUI's level.
  pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
  sched_param normal{};
  pthread_attr_setschedparam(&attributes, &normal);
  if (processor >= 0) {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    CPU_SET(processor, &processors);
    pthread_attr_setaffinity_np(&attributes, sizeof processors, &processors);
  }
  // The new thread starts with the suspend signal blocked and unblocks it
  // once its handler can find its control block: a suspension sent before
  // that stays pending instead of going unanswered.
  sigset_t ours;
  sigset_t previous_mask;
  OurSignals(&ours);
  pthread_sigmask(SIG_BLOCK, &ours, &previous_mask);
  const int error = pthread_create(&self->control_->thread, &attributes, &SuspendableThread::Trampoline, self.get());
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  pthread_attr_destroy(&attributes);
  if (error != 0) return give_up();
  if (pthread_getcpuclockid(self->control_->thread, &self->control_->processor_clock) != 0) {
    self->control_->processor_clock = CLOCK_THREAD_CPUTIME_ID;  // reads as unknown below
  }
  if (name != nullptr) pthread_setname_np(self->control_->thread, name);
  return self;
}

void* SuspendableThread::Trampoline(void* raw) {
  auto* self = static_cast<SuspendableThread*>(raw);
  Control* control = self->control_;
  self->kernel_id_.store(gettid(), std::memory_order_release);
  tls_control = control;
  // Now the handler finds the control block: take the suspend signal,
  // including one sent while it was blocked.
  sigset_t ours;
  OurSignals(&ours);
  pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);

  WaitPosted(&control->start_gate);
  if (!control->cancelled.load(std::memory_order_acquire)) {
    self->body_(self->argument_);
  }
  control->exiting.store(true, std::memory_order_seq_cst);
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  control->final_processor_time_ns.store(static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec,
                                         std::memory_order_relaxed);
  self->finished_.store(true, std::memory_order_release);
  // A FinishSuspend waiting for this thread stops waiting now.
  FutexWake(control->acknowledged);
  return nullptr;
}

SuspendableThread::~SuspendableThread() {
  if (control_ == nullptr) return;
  if (!Started()) {
    control_->cancelled.store(true, std::memory_order_release);
    started_.store(true, std::memory_order_release);
    sem_post(&control_->start_gate);
  }
  if (Finished() || control_->cancelled.load(std::memory_order_acquire)) {
    WaitFor();
    sem_destroy(&control_->start_gate);
    delete control_;
    return;
  }
  // Started and not finished: the thread may sit in the suspend handler
  // reading *control_ for as long as the process lives.
  pthread_detach(control_->thread);
}

int SuspendableThread::Resume() {
  std::lock_guard lock(mutex_);
  const int previous = suspend_count_;
  if (previous == 0) return 0;
  suspend_count_ = previous - 1;
  if (suspend_count_ == 0) {
    if (!Started()) {
      started_.store(true, std::memory_order_release);
      sem_post(&control_->start_gate);
    } else if ((control_->request.load(std::memory_order_relaxed) & 1) != 0) {
      control_->request.fetch_add(1, std::memory_order_acq_rel);
      FutexWake(control_->request);
    }
  }
  return previous;
}

int SuspendableThread::Suspend() {
  const int previous = BeginSuspend();
  return FinishSuspend() ? previous : -1;
}

int SuspendableThread::BeginSuspend() {
  std::lock_guard lock(mutex_);
  const int previous = suspend_count_++;
  if (previous == 0 && Started() && !Finished()) {
    awaited_request_ = control_->request.fetch_add(1, std::memory_order_acq_rel) + 1;
    // The result is looked at by FinishSuspend, which sends again.
    first_send_error_ = sender_->Send(*this);
  }
  return previous;
}

bool SuspendableThread::FinishSuspend(int64_t limit_microseconds) {
  std::lock_guard lock(mutex_);
  if (awaited_request_ == 0) return true;
  const uint32_t awaited = awaited_request_;
  awaited_request_ = 0;
  int send_error = first_send_error_;
  const int64_t began = MonotonicMicroseconds();
  const int64_t give_up_at = began + std::max<int64_t>(limit_microseconds, 0);
  int64_t interval = kFirstResendMicroseconds;
  int64_t send_again_at = began + interval;
  for (;;) {
    const uint32_t seen = control_->acknowledged.load(std::memory_order_acquire);
    if (seen == awaited || Finished()) return true;
    // Any refusal but a full queue (EAGAIN) is for good: ESRCH for a thread
    // that is gone, EINVAL for a signal the system does not have.
    if (send_error != 0 && send_error != EAGAIN) break;
    const int64_t now = MonotonicMicroseconds();
    if (now >= give_up_at) break;
    if (now >= send_again_at) {
      resends_.fetch_add(1, std::memory_order_relaxed);
      send_error = sender_->Send(*this);
      interval = std::min(interval * 2, kLongestResendMicroseconds);
      send_again_at = now + interval;
      continue;
    }
    const timespec wait = Microseconds(std::min(send_again_at, give_up_at) - now);
    FutexWait(control_->acknowledged, seen, &wait);
  }
  // Withdraw the request: a late signal then finds nothing asked, and a
  // thread that answered just now is let go at once.
  control_->request.fetch_add(1, std::memory_order_acq_rel);
  FutexWake(control_->request);
  --suspend_count_;
  return false;
}

void SuspendableThread::WaitFor() {
  std::lock_guard lock(join_mutex_);
  if (joined_) return;
  pthread_join(control_->thread, nullptr);
  joined_ = true;
}

int64_t SuspendableThread::ProcessorTimeNs() const {
  // The thread takes its total once it is exiting and stores it before it
  // ends; after that its clock is gone, and the handle may be joined and
  // freed, so neither is touched. A reading of the live clock is kept only
  // when the thread was not yet exiting afterwards: it was then taken before
  // the total, so readings never go backwards.
  const auto total = [this] {
    // A few instructions of the exiting thread. A sleep, not a yield: a
    // realtime caller must leave the processor to a lower-level thread.
    const timespec moment{0, 20'000};
    while (!Finished()) nanosleep(&moment, nullptr);
    return control_->final_processor_time_ns.load(std::memory_order_relaxed);
  };
  if (Finished()) return total();
  timespec used{};
  const bool read = control_->processor_clock != CLOCK_THREAD_CPUTIME_ID &&
                    clock_gettime(control_->processor_clock, &used) == 0;
  if (control_->exiting.load(std::memory_order_seq_cst)) return total();
  if (!read) return 0;
  return static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

}  // namespace tardix::platform
