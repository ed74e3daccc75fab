// The one-window decision on a thread of its own, waited for with a deadline.
#include "app/one_window_start.h"

#include <thread>

#include "app/program_identity.h"
#include "platform/duration_text.h"

namespace tardix {
namespace {

// The thread's own calls end at the deadlines; this much more lets its
// answer, with its own reason, arrive before the window's thread decides
// without it.
constexpr auto kGrace = std::chrono::milliseconds(250);

// Whether the process `pid` runs this same program file
// (app/program_identity.h).
platform::HolderProgram CheckHolder(int pid) {
  const ProgramFile ours = ProgramFileOf("/proc/self/exe");
  const ProgramFile theirs = ProgramFileOf("/proc/" + std::to_string(pid) + "/exe");
  if (SameProgramFile(ours, theirs)) return {true, ""};
  return {false, theirs.readable ? theirs.path : theirs.error};
}

}  // namespace

OneWindowStart::OneWindowStart(std::string bus_address, Clock::time_point bus_deadline,
                               std::chrono::milliseconds answer_within)
    : shared_(std::make_shared<Shared>()), bus_deadline_(bus_deadline), started_(Clock::now()) {
  // The thread holds the shared state, not this object: it may outlive it,
  // waiting on a silent bus.
  std::thread([shared = shared_, address = std::move(bus_address), bus_deadline, answer_within] {
    const std::unique_ptr<platform::SessionBusRegistry> registry = platform::MakeSessionBusRegistry(
        address, {kSessionBusName, kSessionObjectPath}, bus_deadline, answer_within, CheckHolder,
        [&shared, answer_within] {
          const std::lock_guard lock(shared->mutex);
          shared->asking_tardix_until = Clock::now() + answer_within;
          shared->changed.notify_all();
        });
    const StartDecision decision = DecideStart(*registry);
    std::unique_lock lock(shared->mutex);
    // Given up on: the registry closes the connection, and a name it took
    // goes back to the bus.
    if (shared->abandoned) return;
    shared->outcome = Outcome{decision, registry->BusSilent()};
    shared->changed.notify_all();
    if (!decision.open_window || !registry->HoldsName()) return;
    shared->changed.wait(lock, [&shared] { return shared->serve || shared->abandoned; });
    if (shared->abandoned) return;
    const platform::SessionBusRegistry::RequestForwarder forward = shared->forward;
    const std::shared_ptr<platform::ServeSignals> serve_signals = shared->serve_signals;
    lock.unlock();
    registry->Serve(forward, serve_signals);
  }).detach();
}

OneWindowStart::~OneWindowStart() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
    shared_->changed.notify_all();
  }
  shared_->serve_signals->Stop();
}

std::optional<OneWindowStart::Outcome> OneWindowStart::DecidedBy(Clock::time_point until) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_until(lock, until, [this] { return shared_->outcome.has_value(); });
  return shared_->outcome;
}

OneWindowStart::Outcome OneWindowStart::Decide() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_until(lock, bus_deadline_ + kGrace, [this] {
    return shared_->outcome.has_value() || shared_->asking_tardix_until.has_value();
  });
  // A running Tardix is being asked: it gets its whole answer time, as no
  // window is due from this start then.
  if (!shared_->outcome && shared_->asking_tardix_until) {
    shared_->changed.wait_until(lock, *shared_->asking_tardix_until + kGrace,
                                [this] { return shared_->outcome.has_value(); });
  }
  if (shared_->outcome) return *shared_->outcome;
  shared_->abandoned = true;
  shared_->changed.notify_all();
  return {UnansweredSessionStart("the session bus did not answer within " + platform::SecondsText(Clock::now() - started_)),
          true};
}

void OneWindowStart::Serve(platform::SessionBusRegistry::RequestForwarder forward) {
  const std::lock_guard lock(shared_->mutex);
  shared_->forward = std::move(forward);
  shared_->serve = true;
  shared_->changed.notify_all();
}

}  // namespace tardix
