// A client of RealtimeKit, the system service (org.freedesktop.RealtimeKit1
// on the D-Bus system bus) that gives threads of unprivileged programs
// realtime or high priority on request. Each call is one round trip with a
// deadline; every failure comes back as an answer, never as a wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tardix::platform {

// The service's limits, from its properties.
struct RealtimeKitLimits {
  int max_realtime_priority = 0;  // the highest SCHED_RR priority it grants
  int min_nice_level = 0;         // the lowest nice level it grants
  int64_t rttime_usec_max = 0;    // RLIMIT_RTTIME must not exceed this
};

// The answer to one request.
struct ServiceAnswer {
  bool granted = false;
  // When not granted: the D-Bus error name (e.g.
  // org.freedesktop.DBus.Error.AccessDenied), or a system error's text
  // when no answer came.
  std::string error;
};

class RealtimeKit {
 public:
  virtual ~RealtimeKit() = default;
  // Reads MaxRealtimePriority, MinNiceLevel and RTTimeUSecMax. Not granted
  // when the service does not answer (not installed, not allowed, time-out).
  virtual ServiceAnswer ReadLimits(RealtimeKitLimits& limits) = 0;
  // Asks for SCHED_RR at `priority` for a thread of this process, by its
  // kernel thread id. The process needs an RLIMIT_RTTIME within the limit.
  virtual ServiceAnswer MakeThreadRealtime(pid_t thread, int priority) = 0;
  // Asks for the nice level `nice` for a thread of this process.
  virtual ServiceAnswer MakeThreadHighPriority(pid_t thread, int nice) = 0;
};

// The error text of a request that got no answer before the deadline.
inline constexpr const char* kNoAnswerInTime = "Connection timed out";

// Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, read only when the
// program runs without raised privileges, else the standard socket). Never
// null: without a bus, every request of the returned client answers with
// the connection's error. Connecting and every request together wait no
// later than `deadline`; a request made after it answers kNoAnswerInTime
// at once. The client belongs to the thread that uses it.
std::unique_ptr<RealtimeKit> ConnectRealtimeKit(std::chrono::steady_clock::time_point deadline);

// The same with a deadline `timeout` from now.
std::unique_ptr<RealtimeKit> ConnectRealtimeKit(std::chrono::milliseconds timeout);

// Starts connecting to the system bus at once, on a thread of its own, so
// that a slow, stopped or silent bus costs the program's start its
// deadline only once, beside the rest of the start. The next
// ConnectRealtimeKit of the process takes that connection, waiting for it
// no later than its own deadline, and holds its requests to its own
// deadline. A call while an earlier connection waits to be taken does
// nothing. Call after any capability is dropped (a thread keeps the
// capabilities it was started with). Without a call, nothing changes.
void ConnectRealtimeKitEarly(std::chrono::steady_clock::time_point deadline);

}  // namespace tardix::platform
