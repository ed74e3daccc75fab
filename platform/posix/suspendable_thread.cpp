// POSIX implementation of platform/suspendable_thread.h. Only POSIX code
// lives here.
//
// Suspension is signal based: Suspend sends kSuspendSignal to the thread; its
// handler acknowledges through a semaphore and waits in sigsuspend until
// Resume has set the resume flag and sent kResumeSignal. The thread therefore
// stops at whatever instruction it was executing and continues there. The
// handler uses only async-signal-safe calls (sem_post, sigsuspend) and keeps
// errno (signal-safety(7)). The resume signal is blocked while the handler
// runs, so a resume sent before the handler reaches sigsuspend stays pending
// instead of being lost.
#include "platform/suspendable_thread.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace tardix::platform {

struct SuspendableThread::Control {
  pthread_t thread{};
  sem_t start_gate{};   // posted by the first Resume
  sem_t suspended{};    // posted by the handler once the thread has stopped
  std::atomic<bool> resume_requested{false};
  std::atomic<bool> cancelled{false};  // ended before it started
  std::atomic<bool> exiting{false};    // the body has returned
};

namespace {

int SuspendSignal() { return SIGRTMIN + 2; }
int ResumeSignal() { return SIGRTMIN + 3; }

// The control block of the thread running this code. initial-exec TLS is a
// plain offset from the thread pointer, so reading it in a signal handler
// cannot allocate.
thread_local SuspendableThread::Control* tls_control __attribute__((tls_model("initial-exec"))) = nullptr;

void OnSuspendSignal(int) {
  const int saved_errno = errno;
  SuspendableThread::Control* control = tls_control;
  if (control != nullptr) {
    sem_post(&control->suspended);
    if (!control->exiting.load(std::memory_order_acquire)) {
      sigset_t wait_mask;
      sigfillset(&wait_mask);
      sigdelset(&wait_mask, ResumeSignal());
      while (!control->resume_requested.exchange(false, std::memory_order_acq_rel)) {
        sigsuspend(&wait_mask);
      }
    }
  }
  errno = saved_errno;
}

void OnResumeSignal(int) {}  // only wakes sigsuspend

void InstallHandlersOnce() {
  static const bool installed = [] {
    struct sigaction resume {};
    resume.sa_handler = OnResumeSignal;
    sigemptyset(&resume.sa_mask);
    sigaction(ResumeSignal(), &resume, nullptr);

    struct sigaction suspend {};
    suspend.sa_handler = OnSuspendSignal;
    sigemptyset(&suspend.sa_mask);
    sigaddset(&suspend.sa_mask, ResumeSignal());
    suspend.sa_flags = SA_RESTART;
    sigaction(SuspendSignal(), &suspend, nullptr);
    return true;
  }();
  (void)installed;
}

void OurSignals(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SuspendSignal());
  sigaddset(set, ResumeSignal());
}

// sem_wait until posted, whatever signals arrive meanwhile.
void WaitPosted(sem_t* semaphore) {
  while (sem_wait(semaphore) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::unique_ptr<SuspendableThread> SuspendableThread::CreateSuspended(Body body, void* argument, int processor,
                                                                     const char* name) {
  InstallHandlersOnce();
  std::unique_ptr<SuspendableThread> self(new SuspendableThread());
  self->body_ = body;
  self->argument_ = argument;
  self->control_ = new Control();
  sem_init(&self->control_->start_gate, 0, 0);
  sem_init(&self->control_->suspended, 0, 0);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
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
  // The new thread starts with this class's signals blocked and unblocks
  // them once its handler can find its control block: a suspension sent
  // before that stays pending instead of going unanswered.
  sigset_t ours;
  sigset_t previous_mask;
  OurSignals(&ours);
  pthread_sigmask(SIG_BLOCK, &ours, &previous_mask);
  const int error = pthread_create(&self->control_->thread, &attributes, &SuspendableThread::Trampoline, self.get());
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    sem_destroy(&self->control_->start_gate);
    sem_destroy(&self->control_->suspended);
    delete self->control_;
    self->control_ = nullptr;
    return nullptr;
  }
  if (name != nullptr) pthread_setname_np(self->control_->thread, name);
  return self;
}

void* SuspendableThread::Trampoline(void* raw) {
  auto* self = static_cast<SuspendableThread*>(raw);
  Control* control = self->control_;
  self->kernel_id_.store(gettid(), std::memory_order_release);
  tls_control = control;
  // Now the handler finds the control block: take this class's signals,
  // including any sent while they were blocked.
  sigset_t ours;
  OurSignals(&ours);
  pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);

  WaitPosted(&control->start_gate);
  if (!control->cancelled.load(std::memory_order_acquire)) {
    self->body_(self->argument_);
  }
  control->exiting.store(true, std::memory_order_release);
  self->finished_.store(true, std::memory_order_release);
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
    sem_destroy(&control_->suspended);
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
    } else if (!Finished()) {
      control_->resume_requested.store(true, std::memory_order_release);
      pthread_kill(control_->thread, ResumeSignal());
    }
  }
  return previous;
}

int SuspendableThread::Suspend() {
  const int previous = BeginSuspend();
  FinishSuspend();
  return previous;
}

int SuspendableThread::BeginSuspend() {
  std::lock_guard lock(mutex_);
  const int previous = suspend_count_++;
  if (previous == 0 && Started() && !Finished()) {
    awaiting_stop_ = pthread_kill(control_->thread, SuspendSignal()) == 0;
  }
  return previous;
}

void SuspendableThread::FinishSuspend() {
  std::lock_guard lock(mutex_);
  if (!awaiting_stop_) return;
  awaiting_stop_ = false;
  // A thread that finishes just as the signal is sent never answers; stop
  // waiting for it once it has.
  for (;;) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 5'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1'000'000'000;
    }
    if (sem_timedwait(&control_->suspended, &deadline) == 0) return;
    if (errno != EINTR && errno != ETIMEDOUT) return;
    if (Finished()) return;
  }
}

void SuspendableThread::WaitFor() {
  std::lock_guard lock(mutex_);
  if (joined_) return;
  pthread_join(control_->thread, nullptr);
  joined_ = true;
}

int64_t SuspendableThread::ProcessorTimeNs() const {
  clockid_t clock{};
  if (joined_ || pthread_getcpuclockid(control_->thread, &clock) != 0) return 0;
  timespec used{};
  if (clock_gettime(clock, &used) != 0) return 0;
  return static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

}  // namespace tardix::platform
