// The session bus as the registry of one program per session: the first
// start owns a well-known name and serves org.freedesktop.Application at an
// object of its own (Activate raises the window, the action "quit" closes
// it); a later one calls Activate there. The bus gives the name up when its
// owner ends, a SIGKILL included, and decides between two starts at the
// same moment.
//
// Spoken through libsystemd's sd-bus (posix/session_bus_registry.cpp) on a
// thread of its own, never the window's: a bus that is stopped, or a socket
// that accepts and never answers, holds up that thread alone, and each step
// is held to a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/session_registry.h"

namespace tardix::platform {

// What a caller on the bus asks of the window.
enum class WindowRequest { kRaise, kQuit };

// Wakes the serving thread from other threads: a request carried out, or
// the end of serving. Shared, so that a request carried out after serving
// ended finds it still there.
class ServeSignals {
 public:
  ServeSignals();  // an event counter; without one, the serving loop looks every 100 ms
  ~ServeSignals();
  ServeSignals(const ServeSignals&) = delete;
  ServeSignals& operator=(const ServeSignals&) = delete;

  void Done(uint64_t request);
  void Stop();
  bool Stopped();
  std::vector<uint64_t> TakeDone();
  // The descriptor the serving loop watches; -1 without one.
  int WakeDescriptor() const { return wake_descriptor_; }
  void ClearWake();

 private:
  void Wake();
  std::mutex mutex_;
  std::vector<uint64_t> done_;
  bool stopped_ = false;
  int wake_descriptor_ = -1;
};

class SessionBusRegistry : public SessionRegistry {
 public:
  using Clock = std::chrono::steady_clock;
  // Hands a request to the window, from the serving thread. The window
  // carries it out on its own thread, then calls `done` (any thread); the
  // caller on the bus is answered then, so that an answer means it was done.
  using RequestForwarder = std::function<void(WindowRequest, std::function<void()> done)>;

  // The bus did not answer within the deadline (stopped, or silent): other
  // users of the session bus in this process should not wait on it either.
  virtual bool BusSilent() const = 0;
  virtual bool HoldsName() const = 0;

  // Serves org.freedesktop.Application with the name held, until
  // `serve_signals` says stop or the bus connection ends. Blocks; call on
  // the registry's thread, after ClaimName gave kClaimed.
  virtual void Serve(const RequestForwarder& forward, const std::shared_ptr<ServeSignals>& serve_signals) = 0;
};

// The name and the object a program is known by on the bus.
struct SessionBusNames {
  std::string name;         // "org.tardix.tardix"
  std::string object_path;  // "/org/tardix/tardix"
};

// Whether the process holding the name runs this same program; for another
// program, its program file or why that cannot be read.
struct HolderProgram {
  bool same_program = false;
  std::string program;
};
using HolderCheck = std::function<HolderProgram(int pid)>;

// A registry on the session bus at `address` (empty where none is known),
// connected at its first use. `bus_deadline`: for reaching the bus, the
// name and its holder's identity. `answer_within`: how long a running
// holder gets to answer. `check_holder` tells its program (IdentifyHolder).
// `asking_holder`: called (on the registry's thread) just before a running
// holder is asked, so that whoever waits knows it may take that long.
std::unique_ptr<SessionBusRegistry> MakeSessionBusRegistry(std::string address, SessionBusNames names,
                                                          SessionBusRegistry::Clock::time_point bus_deadline,
                                                          std::chrono::milliseconds answer_within,
                                                          HolderCheck check_holder,
                                                          std::function<void()> asking_holder);

// The session bus's address as this process was given it: the
// environment's DBUS_SESSION_BUS_ADDRESS, else the user's bus under
// XDG_RUNTIME_DIR, else empty.
std::string SessionBusAddress();

}  // namespace tardix::platform
