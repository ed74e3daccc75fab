// The one cause text each answer of the scheduling service is shown with.
#include "throttle/scheduling_cause.h"

#include <gtest/gtest.h>

#include <string>

namespace tardix {
namespace {

// Known error names and errno texts collapse into a few short causes; any other text is passed on,
// escaped and cut to length.
TEST(SchedulingCause, EachServiceAnswerHasOneCause) {
  struct Row {
    const char* name;
    std::string error;
    std::string cause;
  };
  // The limit is 160 bytes before the added dots. With 159 letters and a two-byte character, a cut
  // at 160 would split that character, so it falls back to 159. Control characters are shown in
  // hex throughout, a newline as \x0a, unlike the \n that PrintableName gives.
  const Row rows[] = {
      {"no bus socket, through D-Bus", "org.freedesktop.DBus.Error.FileNotFound", "no system bus"},
      {"no bus socket, the connection's errno", "No such file or directory", "no system bus"},
      {"a socket nobody listens on", "Connection refused", "no system bus"},
      {"rtkit not installed", "org.freedesktop.DBus.Error.ServiceUnknown", "RealtimeKit not installed"},
      {"polkit or rtkit refused", "org.freedesktop.DBus.Error.AccessDenied", "refused by the system's policy"},
      {"our own deadline", "Connection timed out", "RealtimeKit did not answer in time"},
      {"the bus's no reply", "org.freedesktop.DBus.Error.NoReply", "RealtimeKit did not answer in time"},
      {"the bus's time-out", "org.freedesktop.DBus.Error.Timeout", "RealtimeKit did not answer in time"},
      {"a reason of our own stays", "at most 25 threads per user", "at most 25 threads per user"},
      {"an unknown error name stays", "org.freedesktop.DBus.Error.Failed", "org.freedesktop.DBus.Error.Failed"},
      {"control characters escaped", "bad\x1b[31m\nname\x7f", "bad\\x1b[31m\\x0aname\\x7f"},
      {"a long text cut", std::string(200, 'a'), std::string(160, 'a') + "..."},
      {"a text just short enough kept", std::string(160, 'a'), std::string(160, 'a')},
      {"cut before a character, not inside it", std::string(159, 'a') + "\xc3\xa9" + "b",
       std::string(159, 'a') + "..."},
      {"empty", "", ""},
  };
  // A mismatch does not end the loop, so one run reports every wrong row by its name.
  for (const Row& row : rows) EXPECT_EQ(SchedulingCause(row.error), row.cause) << row.name;
}

}  // namespace
}  // namespace tardix
