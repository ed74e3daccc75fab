// The session bus as the registry of one Tardix per session: the first
// Tardix owns the well-known name org.tardix.tardix and serves
// org.freedesktop.Application at /org/tardix/tardix (Activate raises the
// window, the action "quit" closes it); a later one calls Activate there.
// The bus gives the name up when its owner ends, a SIGKILL included, and
// decides between two starts at the same moment.
//
// Spoken through libsystemd's sd-bus on a thread of its own, never the
// window's: a bus that is stopped, or a socket that accepts and never
// answers, holds up that thread alone, and each step is held to a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/one_window.h"

struct sd_bus;
struct sd_bus_message;

namespace tardix {

inline constexpr char kSessionBusName[] = "org.tardix.tardix";
inline constexpr char kSessionObjectPath[] = "/org/tardix/tardix";

// What a caller on the bus asks of the window.
enum class WindowRequest { kRaise, kQuit };

// Wakes the serving thread from other threads: a request carried out, or
// the end of serving. Shared, so that a request carried out after serving
// ended finds it still there.
class ServeSignals {
 public:
  ServeSignals();  // an eventfd; without one, the serving loop looks every 100 ms
  ~ServeSignals();
  ServeSignals(const ServeSignals&) = delete;
  ServeSignals& operator=(const ServeSignals&) = delete;

  void Done(uint64_t request);
  void Stop();
  bool Stopped();
  std::vector<uint64_t> TakeDone();
  int WakeDescriptor() const { return event_fd_; }
  void ClearWake();

 private:
  void Wake();
  std::mutex mutex_;
  std::vector<uint64_t> done_;
  bool stopped_ = false;
  int event_fd_ = -1;
};

class SessionBusRegistry final : public SessionRegistry {
 public:
  using Clock = std::chrono::steady_clock;
  // Hands a request to the window, from the serving thread. The window
  // carries it out on its own thread, then calls `done` (any thread); the
  // caller on the bus is answered then, so that an answer means it was done.
  using RequestForwarder = std::function<void(WindowRequest, std::function<void()> done)>;

  // `address`: the session bus's address, empty where none is known.
  // `bus_deadline`: for reaching the bus, the name and its holder's
  // identity. `answer_within`: how long a running Tardix gets to answer.
  // `asking_tardix`: called (on this object's thread) just before a running
  // Tardix is asked, so that whoever waits knows it may take that long.
  SessionBusRegistry(std::string address, Clock::time_point bus_deadline, std::chrono::milliseconds answer_within,
                     std::function<void()> asking_tardix);
  ~SessionBusRegistry() override;
  SessionBusRegistry(const SessionBusRegistry&) = delete;
  SessionBusRegistry& operator=(const SessionBusRegistry&) = delete;

  Claim ClaimName() override;
  Holder IdentifyHolder() override;
  Raise AskHolderToRaise() override;
  std::string UnavailableReason() const override { return reason_; }
  std::string RefusalReason() const override { return refusal_; }
  int AnswerSeconds() const override;

  // The bus did not answer within the deadline (stopped, or silent): other
  // users of the session bus in this process should not wait on it either.
  bool BusSilent() const { return silent_; }
  bool HoldsName() const { return holds_name_; }

  // Serves org.freedesktop.Application with the name held, until `serve_signals`
  // says stop or the bus connection ends. Blocks; call on this object's
  // thread, after ClaimName gave kClaimed.
  void Serve(const RequestForwarder& forward, const std::shared_ptr<ServeSignals>& serve_signals);

 private:
  int Forward(sd_bus_message* message, WindowRequest request);
  bool Connect();
  int LimitCallTo(Clock::time_point deadline);

  std::string address_;
  Clock::time_point bus_deadline_;
  std::chrono::milliseconds answer_within_;
  std::function<void()> asking_tardix_;
  sd_bus* bus_ = nullptr;
  bool connect_tried_ = false;
  bool holds_name_ = false;
  bool silent_ = false;
  std::string reason_;
  std::string refusal_;
  std::string holder_connection_;  // the unique name IdentifyHolder found
  // Serving state: the calls waiting for the window, by number.
  const RequestForwarder* forward_ = nullptr;
  std::shared_ptr<ServeSignals> serve_signals_;
  std::vector<std::pair<uint64_t, sd_bus_message*>> waiting_;
  uint64_t next_request_ = 1;
  friend struct SessionBusHandlers;
};

// The session bus's address as this process was given it: the
// environment's DBUS_SESSION_BUS_ADDRESS, else the user's bus under
// XDG_RUNTIME_DIR, else empty.
std::string SessionBusAddress();

}  // namespace tardix
