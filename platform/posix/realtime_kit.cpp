// RealtimeKit over libsystemd's sd-bus.
#include "platform/realtime_kit.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace tardix::platform {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

std::string ErrorText(int negative_errno) { return std::strerror(-negative_errno); }

// The answer for a call that returned `result` and filled `error`.
ServiceAnswer AnswerOf(int result, const sd_bus_error& error) {
  if (result >= 0) return {true, {}};
  if (sd_bus_error_is_set(&error) && error.name != nullptr) return {false, error.name};
  return {false, ErrorText(result)};
}

class SdBusRealtimeKit final : public RealtimeKit {
 public:
  explicit SdBusRealtimeKit(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {
    // The bus is set up by hand rather than with sd_bus_open_system, so that
    // the time-out covers the connection's greeting as well.
    int result = sd_bus_new(&bus_);
    if (result >= 0) {
      // secure_getenv: a program started with raised privileges (a file
      // capability) must not let its caller choose the bus it trusts.
      const char* address = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
      result = sd_bus_set_address(bus_, address != nullptr && *address != '\0' ? address : kDefaultSystemBus);
    }
    if (result >= 0) result = sd_bus_set_bus_client(bus_, 1);
    if (result >= 0) result = LimitCallToDeadline();
    if (result >= 0) result = sd_bus_start(bus_);
    if (result >= 0) result = WaitUntilReady();
    if (result < 0) connect_error_ = ErrorText(result);
  }

  // Closed without a flush, which could wait as long as a silent bus lets it.
  ~SdBusRealtimeKit() override { sd_bus_close_unref(bus_); }

  SdBusRealtimeKit(const SdBusRealtimeKit&) = delete;
  SdBusRealtimeKit& operator=(const SdBusRealtimeKit&) = delete;

  ServiceAnswer ReadLimits(RealtimeKitLimits& limits) override {
    int32_t max_priority = 0;
    int32_t min_nice = 0;
    int64_t rttime_max = 0;
    ServiceAnswer answer = ReadProperty("MaxRealtimePriority", 'i', &max_priority);
    if (answer.granted) answer = ReadProperty("MinNiceLevel", 'i', &min_nice);
    if (answer.granted) answer = ReadProperty("RTTimeUSecMax", 'x', &rttime_max);
    if (answer.granted) limits = {max_priority, min_nice, rttime_max};
    return answer;
  }

  ServiceAnswer MakeThreadRealtime(pid_t thread, int priority) override {
    return CallMethod("MakeThreadRealtime", "tu", static_cast<uint64_t>(thread), static_cast<uint32_t>(priority));
  }

  ServiceAnswer MakeThreadHighPriority(pid_t thread, int nice) override {
    return CallMethod("MakeThreadHighPriority", "ti", static_cast<uint64_t>(thread), static_cast<int32_t>(nice));
  }

  // Requests from now on are held to `deadline` (a connection made early,
  // handed to the one who asks for it).
  void HoldRequestsTo(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

 private:
  // The time left until the deadline, in microseconds; 0 when it has passed.
  uint64_t MicrosecondsLeft() const {
    const auto left = deadline_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    return static_cast<uint64_t>(std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
  }

  // The next call waits no longer than the deadline; -ETIMEDOUT once past it.
  int LimitCallToDeadline() {
    const uint64_t left = MicrosecondsLeft();
    if (left == 0) return -ETIMEDOUT;
    return sd_bus_set_method_call_timeout(bus_, left);
  }

  // sd-bus waits up to 90 s for the bus to authenticate the connection,
  // whatever the method call time-out: the greeting is held to the
  // deadline too.
  int WaitUntilReady() {
    const auto deadline = deadline_;
    for (;;) {
      int result = sd_bus_is_ready(bus_);
      if (result != 0) return result;
      result = sd_bus_process(bus_, nullptr);
      if (result < 0) return result;
      if (result > 0) continue;
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return -ETIMEDOUT;
      result = sd_bus_wait(bus_, static_cast<uint64_t>(
                                     std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
      if (result < 0) return result;
    }
  }

  // One call of the service's `method`, whose arguments have the D-Bus
  // `types`; its reply carries nothing.
  template <typename... Arguments>
  ServiceAnswer CallMethod(const char* method, const char* types, Arguments... arguments) {
    if (!connect_error_.empty()) return {false, connect_error_};
    if (LimitCallToDeadline() < 0) return {false, kNoAnswerInTime};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result =
        sd_bus_call_method(bus_, kService, kObject, kInterface, method, &error, nullptr, types, arguments...);
    ServiceAnswer answer = AnswerOf(result, error);
    sd_bus_error_free(&error);
    return answer;
  }

  ServiceAnswer ReadProperty(const char* name, char type, void* value) {
    if (!connect_error_.empty()) return {false, connect_error_};
    if (LimitCallToDeadline() < 0) return {false, kNoAnswerInTime};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_get_property_trivial(bus_, kService, kObject, kInterface, name, &error, type, value);
    ServiceAnswer answer = AnswerOf(result, error);
    sd_bus_error_free(&error);
    return answer;
  }

  std::chrono::steady_clock::time_point deadline_;
  sd_bus* bus_ = nullptr;
  std::string connect_error_;
};

// A connection begun by ConnectRealtimeKitEarly, shared by the thread that
// makes it and the one that takes it; whichever ends last frees it.
struct EarlyConnection {
  std::mutex mutex;
  std::condition_variable made;
  std::unique_ptr<SdBusRealtimeKit> client;
  bool finished = false;
};

std::mutex early_mutex;
std::shared_ptr<EarlyConnection> early;  // until taken

// Answers every request with `error`: the early connection was not made by
// the taker's deadline.
class UnansweredRealtimeKit final : public RealtimeKit {
 public:
  ServiceAnswer ReadLimits(RealtimeKitLimits&) override { return {false, kNoAnswerInTime}; }
  ServiceAnswer MakeThreadRealtime(pid_t, int) override { return {false, kNoAnswerInTime}; }
  ServiceAnswer MakeThreadHighPriority(pid_t, int) override { return {false, kNoAnswerInTime}; }
};

}  // namespace

void ConnectRealtimeKitEarly(std::chrono::steady_clock::time_point deadline) {
  auto connection = std::make_shared<EarlyConnection>();
  {
    const std::lock_guard lock(early_mutex);
    if (early != nullptr) return;
    early = connection;
  }
  // Detached: a silent bus holds it until the deadline, and no one waits
  // for it longer than their own deadline.
  std::thread([connection, deadline] {
    auto client = std::make_unique<SdBusRealtimeKit>(deadline);
    const std::lock_guard lock(connection->mutex);
    connection->client = std::move(client);
    connection->finished = true;
    connection->made.notify_all();
  }).detach();
}

std::unique_ptr<RealtimeKit> ConnectRealtimeKit(std::chrono::steady_clock::time_point deadline) {
  std::shared_ptr<EarlyConnection> connection;
  {
    const std::lock_guard lock(early_mutex);
    connection = std::exchange(early, nullptr);
  }
  if (connection == nullptr) return std::make_unique<SdBusRealtimeKit>(deadline);
  std::unique_lock lock(connection->mutex);
  connection->made.wait_until(lock, deadline, [&connection] { return connection->finished; });
  if (!connection->finished) return std::make_unique<UnansweredRealtimeKit>();
  connection->client->HoldRequestsTo(deadline);
  return std::move(connection->client);
}

std::unique_ptr<RealtimeKit> ConnectRealtimeKit(std::chrono::milliseconds timeout) {
  return ConnectRealtimeKit(std::chrono::steady_clock::now() + timeout);
}

}  // namespace tardix::platform
