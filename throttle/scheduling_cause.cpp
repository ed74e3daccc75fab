// The table from the service's errors to the causes shown for them.
#include "throttle/scheduling_cause.h"

#include <cstdio>

#include "platform/realtime_kit.h"

namespace tardix {
namespace {

// Longer texts are cut here: a cause is one part of a notice line.
constexpr std::size_t kLongestCause = 160;

struct KnownError {
  const char* error;
  const char* cause;
};

// As measured against rtkit-daemon: no bus socket shows as FileNotFound
// through D-Bus, and as the errno text where the connection itself fails.
constexpr KnownError kKnownErrors[] = {
    {"org.freedesktop.DBus.Error.FileNotFound", "no system bus"},
    {"No such file or directory", "no system bus"},
    {"Connection refused", "no system bus"},
    {"org.freedesktop.DBus.Error.ServiceUnknown", "RealtimeKit not installed"},
    {"org.freedesktop.DBus.Error.AccessDenied", "refused by the system's policy"},
    {platform::kNoAnswerInTime, "RealtimeKit did not answer in time"},
    {"org.freedesktop.DBus.Error.NoReply", "RealtimeKit did not answer in time"},
    {"org.freedesktop.DBus.Error.Timeout", "RealtimeKit did not answer in time"},
};

}  // namespace

std::string SchedulingCause(const std::string& error) {
  for (const KnownError& known : kKnownErrors) {
    if (error == known.error) return known.cause;
  }
  std::string shown;
  for (const char c : error) {
    const auto byte = static_cast<unsigned char>(c);
    if (shown.size() >= kLongestCause) {
      // Cut at a character's start, never inside a UTF-8 sequence.
      if ((byte & 0xc0) == 0x80) {
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xc0) == 0x80) shown.pop_back();
        if (!shown.empty()) shown.pop_back();
      }
      return shown + "...";
    }
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace tardix
