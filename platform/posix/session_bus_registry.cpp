// POSIX implementation of platform/session_bus_registry.h: one program per
// session through the session bus, over sd-bus, and the serving loop's
// wake-up on an eventfd.
#include "platform/session_bus_registry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/duration_text.h"

namespace tardix::platform {
namespace {

// Keeps one program per session by claiming a well-known name on the D-Bus session bus, and lets a
// later start ask the running one to come forward. ClaimName opens the connection, and when the
// name is taken, IdentifyHolder finds the connection and process behind it and AskHolderToRaise
// calls that connection. In the process that holds the name, Serve dispatches incoming calls
// through the handler table to Forward, which passes them to the window. ServeSignals carries
// completions and the stop request from other threads back to the serving loop through an eventfd,
// so the bus is read and written only by the thread in Serve while it runs.
constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusObject = "/org/freedesktop/DBus";
constexpr const char* kApplicationInterface = "org.freedesktop.Application";

std::string ErrorText(int negative_errno) { return std::strerror(-negative_errno); }

// Returns 0 only once the deadline has been reached. A remainder under a microsecond, say 400 ns,
// would truncate to 0 and look expired, so it is raised to 1.
uint64_t MicrosecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<uint64_t>(
      std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
}

// One connection serves both roles, the claimant that asks a holder and the holder that answers.
// The object's address is registered with sd-bus as handler data, so it must not be copied or
// moved.
class SdBusRegistry final : public SessionBusRegistry {
 public:
  SdBusRegistry(std::string address, SessionBusNames names, Clock::time_point bus_deadline,
                std::chrono::milliseconds answer_within, HolderCheck check_holder, std::function<void()> asking_holder)
      : address_(std::move(address)),
        names_(std::move(names)),
        bus_deadline_(bus_deadline),
        answer_within_(answer_within),
        check_holder_(std::move(check_holder)),
        asking_holder_(std::move(asking_holder)) {}
  ~SdBusRegistry() override;
  SdBusRegistry(const SdBusRegistry&) = delete;
  SdBusRegistry& operator=(const SdBusRegistry&) = delete;

  Claim ClaimName() override;
  Holder IdentifyHolder() override;
  Raise AskHolderToRaise() override;
  std::string UnavailableReason() const override { return reason_; }
  std::string RefusalReason() const override { return refusal_; }
  int AnswerSeconds() const override;
  bool BusSilent() const override { return silent_; }
  bool HoldsName() const override { return holds_name_; }
  void Serve(const RequestForwarder& forward, const std::shared_ptr<ServeSignals>& serve_signals) override;

 private:
  int Forward(sd_bus_message* message, WindowRequest request);
  bool Connect();
  int LimitCallTo(Clock::time_point deadline);

  std::string address_;
  SessionBusNames names_;
  // One absolute point in time shared by connecting, claiming and identifying: time spent in one
  // step is gone for the next. AskHolderToRaise uses answer_within_ instead, a fresh span for the
  // other program's window.
  Clock::time_point bus_deadline_;
  std::chrono::milliseconds answer_within_;
  HolderCheck check_holder_;
  std::function<void()> asking_holder_;
  sd_bus* bus_ = nullptr;
  // Set on the first attempt, whatever its outcome, so that a failed connection is not tried
  // again.
  bool connect_tried_ = false;
  bool holds_name_ = false;
  // Set only when the bus itself ran out of time. A holder that does not answer gives
  // Raise::kNoAnswer and leaves this alone.
  bool silent_ = false;
  // Non-empty after a failure of the bus. Connect also reads it as the mark of failure, so setting
  // it makes later Connect calls return false.
  std::string reason_;
  std::string refusal_;
  std::string holder_connection_;  // the unique name IdentifyHolder found
  // Serving state: the calls waiting for the window, by number.
  const RequestForwarder* forward_ = nullptr;
  // Shared with the caller of Serve; completion callbacks hold only a weak reference to it.
  std::shared_ptr<ServeSignals> serve_signals_;
  // Each entry owns one reference to its message, released by Serve after the answer or by the
  // destructor if no answer was sent. Only the serving thread touches the list, so it has no lock.
  std::vector<std::pair<uint64_t, sd_bus_message*>> waiting_;
  uint64_t next_request_ = 1;
  friend struct SessionBusHandlers;
};

// sd-bus calls these with the registry as its user data.
struct SessionBusHandlers {
  static int Activate(sd_bus_message* message, void* self, sd_bus_error*) {
    return static_cast<SdBusRegistry*>(self)->Forward(message, WindowRequest::kRaise);
  }
  // Tardix opens no files: the call brings it forward like Activate.
  static int Open(sd_bus_message* message, void* self, sd_bus_error*) {
    return static_cast<SdBusRegistry*>(self)->Forward(message, WindowRequest::kRaise);
  }
  // "quit" is the one action; any other name is answered and does nothing.
  static int ActivateAction(sd_bus_message* message, void* self, sd_bus_error*) {
    // Only the leading string of the "sava{sv}" arguments is read; the pointer belongs to the
    // message and is valid while the message is. A negative return makes sd-bus answer the caller
    // with an error.
    const char* action = nullptr;
    const int result = sd_bus_message_read(message, "s", &action);
    if (result < 0) return result;
    if (action != nullptr && std::strcmp(action, "quit") == 0) {
      return static_cast<SdBusRegistry*>(self)->Forward(message, WindowRequest::kQuit);
    }
    return sd_bus_reply_method_return(message, "");
  }
};

// Every method has an empty reply type, which the empty replies sent by the handlers and Serve
// must match. The table is static because sd-bus keeps using it after registration.
// SD_BUS_VTABLE_UNPRIVILEGED lets callers without special capabilities reach the methods.
const sd_bus_vtable kApplicationTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Activate", "a{sv}", "", SessionBusHandlers::Activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Open", "asa{sv}", "", SessionBusHandlers::Open, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ActivateAction", "sava{sv}", "", SessionBusHandlers::ActivateAction, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Non-blocking, so that neither Wake nor ClearWake can stall its thread. If eventfd fails the
// descriptor is -1, both become no-ops, and Serve looks at the flags every 100 ms instead.
ServeSignals::ServeSignals() : wake_descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ServeSignals::~ServeSignals() {
  if (wake_descriptor_ >= 0) close(wake_descriptor_);
}

void ServeSignals::Wake() {
  if (wake_descriptor_ < 0) return;
  const uint64_t one = 1;
  // EAGAIN only when the counter is full, and then a wake is pending anyway.
  [[maybe_unused]] const ssize_t written = write(wake_descriptor_, &one, sizeof one);
}

void ServeSignals::ClearWake() {
  if (wake_descriptor_ < 0) return;
  uint64_t count = 0;
  // EAGAIN: nothing was pending.
  [[maybe_unused]] const ssize_t got = read(wake_descriptor_, &count, sizeof count);
}

// The number is queued before the wake: a loop woken first could find nothing and go back to
// sleep. The lock is released before Wake, so the woken thread does not run into it.
void ServeSignals::Done(uint64_t request) {
  {
    const std::lock_guard lock(mutex_);
    done_.push_back(request);
  }
  Wake();
}

// Same order as Done, flag before wake. Serve sees it at the top of its next round, so calls still
// waiting then are not answered by it.
void ServeSignals::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  Wake();
}

bool ServeSignals::Stopped() {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

// Empties the list under the lock and hands it over whole, so the caller can send answers without
// holding up Done.
std::vector<uint64_t> ServeSignals::TakeDone() {
  const std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

// An explicit address wins; otherwise the socket in the runtime folder is used, so /run/user/1000
// gives unix:path=/run/user/1000/bus. A relative runtime path is ignored. An empty result makes
// Connect fail with a reason before it touches sd-bus.
std::string SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return std::string("unix:path=") + runtime + "/bus";
  return {};
}

std::unique_ptr<SessionBusRegistry> MakeSessionBusRegistry(std::string address, SessionBusNames names,
                                                          SessionBusRegistry::Clock::time_point bus_deadline,
                                                          std::chrono::milliseconds answer_within,
                                                          HolderCheck check_holder,
                                                          std::function<void()> asking_holder) {
  return std::make_unique<SdBusRegistry>(std::move(address), std::move(names), bus_deadline, answer_within,
                                         std::move(check_holder), std::move(asking_holder));
}

SdBusRegistry::~SdBusRegistry() {
  for (auto& [number, message] : waiting_) sd_bus_message_unref(message);
  // Closed without a flush, which could wait as long as a silent bus lets
  // it; the bus frees the name when the connection closes.
  sd_bus_close_unref(bus_);
}

// Rounds down to whole seconds: 2500 ms gives 2.
int SdBusRegistry::AnswerSeconds() const {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(answer_within_).count());
}

// The time-out is a setting of the connection, so it has to be renewed before each bus call to
// count only what is left of the deadline.
int SdBusRegistry::LimitCallTo(Clock::time_point deadline) {
  const uint64_t left = MicrosecondsUntil(deadline);
  if (left == 0) return -ETIMEDOUT;
  return sd_bus_set_method_call_timeout(bus_, left);
}

bool SdBusRegistry::Connect() {
  // A repeated call gives back the first outcome, or false if a later step has recorded a failure
  // in reason_.
  if (connect_tried_) return bus_ != nullptr && reason_.empty();
  connect_tried_ = true;
  const Clock::time_point started = Clock::now();
  if (address_.empty()) {
    reason_ = "no session bus: DBUS_SESSION_BUS_ADDRESS is not set";
    return false;
  }
  // Set up by hand rather than with sd_bus_open_user, so that the deadline
  // covers the greeting as well: sd-bus waits up to 90 s for a bus to
  // authenticate the connection, whatever the method call time-out.
  int result = sd_bus_new(&bus_);
  if (result >= 0) result = sd_bus_set_address(bus_, address_.c_str());
  if (result >= 0) result = sd_bus_set_bus_client(bus_, 1);
  if (result >= 0) result = LimitCallTo(bus_deadline_);
  if (result >= 0) result = sd_bus_start(bus_);
  // Drives the handshake by hand: a positive sd_bus_is_ready ends the loop with success, a
  // negative one with an error. After sd_bus_process made progress, readiness is checked again at
  // once; only an idle connection waits. A wait that runs out returns no error, and the next round
  // finds no time left and sets -ETIMEDOUT.
  while (result >= 0) {
    result = sd_bus_is_ready(bus_);
    if (result != 0) break;
    result = sd_bus_process(bus_, nullptr);
    if (result > 0) continue;
    if (result < 0) break;
    const uint64_t left = MicrosecondsUntil(bus_deadline_);
    if (left == 0) {
      result = -ETIMEDOUT;
      break;
    }
    result = sd_bus_wait(bus_, left);
  }
  if (result == -ETIMEDOUT) {
    silent_ = true;
    reason_ = "the session bus did not answer within " + SecondsText(Clock::now() - started);
    return false;
  }
  if (result < 0) {
    reason_ = "no session bus: " + ErrorText(result);
    return false;
  }
  // The object is there before the name, so that whoever sees the name can
  // already call it.
  result = sd_bus_add_object_vtable(bus_, nullptr, names_.object_path.c_str(), kApplicationInterface, kApplicationTable, this);
  if (result < 0) {
    reason_ = "the program's object could not be set up: " + ErrorText(result);
    return false;
  }
  return true;
}

// Connects on first use, so it comes before IdentifyHolder and AskHolderToRaise, which use bus_ as
// it is. On kHeldElsewhere no reason is recorded, since the bus worked and the other two can go
// on.
SessionRegistry::Claim SdBusRegistry::ClaimName() {
  const Clock::time_point started = Clock::now();
  if (!Connect()) return Claim::kUnavailable;
  int result = LimitCallTo(bus_deadline_);
  // Without SD_BUS_NAME_QUEUE: the name is ours now, or taken (-EEXIST).
  if (result >= 0) result = sd_bus_request_name(bus_, names_.name.c_str(), 0);
  // -EALREADY means this connection owns the name already, so claiming twice succeeds both times.
  if (result >= 0 || result == -EALREADY) {
    holds_name_ = true;
    return Claim::kClaimed;
  }
  if (result == -EEXIST) return Claim::kHeldElsewhere;
  if (result == -ETIMEDOUT) {
    silent_ = true;
    reason_ = "the session bus did not answer within " + SecondsText(Clock::now() - started);
  } else {
    reason_ = "the session bus refused the name " + names_.name + ": " + ErrorText(result);
  }
  return Claim::kUnavailable;
}

// Two calls in a row: name to unique connection, then connection to process id. Each step runs
// only if the previous one succeeded, and both draw on the same deadline.
SessionRegistry::Holder SdBusRegistry::IdentifyHolder() {
  Holder holder;
  holder_connection_.clear();
  // The holder's own connection, so that the process identified below is
  // the one asked later, even if the name changes hands meanwhile.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char* unique = nullptr;
  uint32_t pid = 0;
  int result = LimitCallTo(bus_deadline_);
  if (result >= 0) {
    result = sd_bus_call_method(bus_, kBusService, kBusObject, kBusService, "GetNameOwner", &error, &reply, "s",
                                names_.name.c_str());
  }
  if (result >= 0) result = sd_bus_message_read(reply, "s", &unique);
  // Copied now, because the string lives inside the reply that the next line releases.
  if (result >= 0 && unique != nullptr) holder_connection_ = unique;
  // Unref returns null and sd_bus_error_free resets the error, so both can be reused by the second
  // call, and the final unref is harmless if that call is skipped.
  reply = sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (result >= 0) result = LimitCallTo(bus_deadline_);
  if (result >= 0) {
    result = sd_bus_call_method(bus_, kBusService, kBusObject, kBusService, "GetConnectionUnixProcessID", &error,
                                &reply, "s", holder_connection_.c_str());
  }
  if (result >= 0) result = sd_bus_message_read(reply, "u", &pid);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (result == -ETIMEDOUT) {
    silent_ = true;
    reason_ = "the session bus did not say in time which process holds " + names_.name;
    holder.kind = Holder::Kind::kUnanswered;
    return holder;
  }
  if (result < 0 || pid == 0) {
    // No owner any more, or its connection gone meanwhile.
    holder.kind = Holder::Kind::kGone;
    return holder;
  }
  holder.pid = static_cast<int>(pid);
  // Runs only with a real process id. Without a check, the defaults of HolderProgram decide the
  // kind.
  const HolderProgram program = check_holder_ ? check_holder_(holder.pid) : HolderProgram{};
  if (program.same_program) {
    holder.kind = Holder::Kind::kThisProgram;
  } else {
    holder.kind = Holder::Kind::kOtherProgram;
    holder.program = program.program;
  }
  return holder;
}

// Blocks until the holder answers or answer_within_ is over. A holder running this code answers
// Activate only after its window has done the request, so the span has to cover that work too. It
// needs the connection found by IdentifyHolder.
SessionRegistry::Raise SdBusRegistry::AskHolderToRaise() {
  // Called before the blocking call, so the caller can act while the answer is still pending.
  if (asking_holder_) asking_holder_();
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int result = sd_bus_message_new_method_call(bus_, &call, holder_connection_.c_str(), names_.object_path.c_str(),
                                              kApplicationInterface, "Activate");
  // No activation of a service: only a running Tardix is asked.
  if (result >= 0) result = sd_bus_message_set_auto_start(call, 0);
  // The count 0 appends an empty dictionary, which the method's "a{sv}" signature still requires.
  if (result >= 0) result = sd_bus_message_append(call, "a{sv}", 0);
  if (result >= 0) {
    result = sd_bus_call(bus_, call, static_cast<uint64_t>(
                                         std::chrono::duration_cast<std::chrono::microseconds>(answer_within_).count()),
                         &error, &reply);
  }
  Raise raise = Raise::kRaised;
  // An error named by the bus or the holder is sorted by its name, a local one by its errno. The
  // order matters: a vanished connection and a time-out are picked out first, and whatever remains
  // counts as a refusal with its text kept in refusal_.
  if (result < 0) {
    const char* name = sd_bus_error_is_set(&error) ? error.name : nullptr;
    if (name != nullptr && (std::strcmp(name, "org.freedesktop.DBus.Error.ServiceUnknown") == 0 ||
                            std::strcmp(name, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0)) {
      raise = Raise::kGone;
    } else if (result == -ETIMEDOUT || (name != nullptr && std::strcmp(name, SD_BUS_ERROR_TIMEOUT) == 0) ||
               (name != nullptr && std::strcmp(name, SD_BUS_ERROR_NO_REPLY) == 0)) {
      raise = Raise::kNoAnswer;
    } else {
      raise = Raise::kRefused;
      refusal_ = name != nullptr ? name : ErrorText(result);
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_error_free(&error);
  return raise;
}

// Runs inside sd_bus_process on the serving thread. With no forwarder the call is answered at once
// and has no effect. A raise is parked under a number, and the window's completion callback sends
// back only that number, so no other thread handles the message.
int SdBusRegistry::Forward(sd_bus_message* message, WindowRequest request) {
  if (forward_ == nullptr || !*forward_) return sd_bus_reply_method_return(message, "");
  if (request == WindowRequest::kQuit) {
    // Answered first: closing the window ends the process at once.
    const int result = sd_bus_reply_method_return(message, "");
    (*forward_)(request, [] {});
    return result;
  }
  const uint64_t number = next_request_++;
  // The extra reference keeps the message alive after the handler returns, for the later reply.
  waiting_.emplace_back(number, sd_bus_message_ref(message));
  // Weak, so a window that finishes late neither keeps the signals alive nor touches freed ones;
  // its completion is then dropped.
  std::weak_ptr<ServeSignals> serve_signals = serve_signals_;
  (*forward_)(request, [serve_signals, number] {
    if (const auto alive = serve_signals.lock()) alive->Done(number);
  });
  // Answered once the window has done it (in Serve).
  return 1;
}

// Each round answers finished requests, dispatches everything the bus has delivered, then sleeps
// until the bus, a wake or a time-out. It needs an open connection and returns on Stop, a lost
// connection or a failed poll.
void SdBusRegistry::Serve(const RequestForwarder& forward, const std::shared_ptr<ServeSignals>& serve_signals) {
  // Points at the caller's object, so it is valid only during this call and is cleared at the end.
  forward_ = &forward;
  serve_signals_ = serve_signals;
  while (!serve_signals->Stopped()) {
    for (const uint64_t number : serve_signals->TakeDone()) {
      const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                      [number](const auto& entry) { return entry.first == number; });
      // A number reported twice is no longer in the list the second time and is skipped.
      if (found == waiting_.end()) continue;
      // A caller gone meanwhile makes the answer fail; nothing more to do.
      sd_bus_reply_method_return(found->second, "");
      sd_bus_message_unref(found->second);
      waiting_.erase(found);
    }
    int result = 0;
    // Drains until nothing is left, because sd-bus may hold messages it has already read, for
    // which the descriptor would not wake poll.
    do result = sd_bus_process(bus_, nullptr);
    while (result > 0);
    if (result < 0) break;  // the connection ended (the bus went away)
    pollfd watched[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                         {serve_signals->WakeDescriptor(), POLLIN, 0}};
    uint64_t until = UINT64_MAX;
    // -1 sleeps without limit, which is possible only when Wake can end the sleep.
    int timeout_ms = serve_signals->WakeDescriptor() >= 0 ? -1 : 100;
    if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
      // sd-bus's time-outs are on the monotonic clock, in microseconds.
      const uint64_t now_us = static_cast<uint64_t>(MonotonicNanoseconds() / 1000);
      // Rounded up, so poll does not return just before the time and spin: 1500 us left gives 2
      // ms. A time already past gives 0, and the cap of 60000 ms keeps the value within int.
      const int bus_ms = until > now_us ? static_cast<int>(std::min<uint64_t>((until - now_us + 999) / 1000, 60000)) : 0;
      timeout_ms = timeout_ms < 0 ? bus_ms : std::min(timeout_ms, bus_ms);
    }
    // Without an eventfd only the bus entry is passed to poll.
    const int count = watched[1].fd >= 0 ? 2 : 1;
    if (poll(watched, static_cast<nfds_t>(count), timeout_ms) < 0 && errno != EINTR) break;
    // Cleared before the flags are read at the top of the loop. A wake arriving after this stays
    // pending and ends the next poll at once, so no completion or stop is missed.
    serve_signals->ClearWake();
  }
  forward_ = nullptr;
}

}  // namespace tardix::platform
