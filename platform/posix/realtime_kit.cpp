// RealtimeKit over libsystemd's sd-bus.
#include "platform/realtime_kit.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
  explicit SdBusRealtimeKit(std::chrono::milliseconds timeout) {
    // The bus is set up by hand rather than with sd_bus_open_system, so that
    // the time-out covers the connection's greeting as well.
    int result = sd_bus_new(&bus_);
    if (result >= 0) {
      const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
      result = sd_bus_set_address(bus_, address != nullptr && *address != '\0' ? address : kDefaultSystemBus);
    }
    if (result >= 0) result = sd_bus_set_bus_client(bus_, 1);
    if (result >= 0) result = sd_bus_set_method_call_timeout(bus_, static_cast<uint64_t>(timeout.count()) * 1000);
    if (result >= 0) result = sd_bus_start(bus_);
    if (result >= 0) result = WaitUntilReady(timeout);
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

 private:
  // sd-bus waits up to 90 s for the bus to authenticate the connection,
  // whatever the method call time-out: the greeting gets `timeout` too.
  int WaitUntilReady(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result =
        sd_bus_call_method(bus_, kService, kObject, kInterface, method, &error, nullptr, types, arguments...);
    ServiceAnswer answer = AnswerOf(result, error);
    sd_bus_error_free(&error);
    return answer;
  }

  ServiceAnswer ReadProperty(const char* name, char type, void* value) {
    if (!connect_error_.empty()) return {false, connect_error_};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_get_property_trivial(bus_, kService, kObject, kInterface, name, &error, type, value);
    ServiceAnswer answer = AnswerOf(result, error);
    sd_bus_error_free(&error);
    return answer;
  }

  sd_bus* bus_ = nullptr;
  std::string connect_error_;
};

}  // namespace

std::unique_ptr<RealtimeKit> ConnectRealtimeKit(std::chrono::milliseconds timeout) {
  return std::make_unique<SdBusRealtimeKit>(timeout);
}

}  // namespace tardix::platform
