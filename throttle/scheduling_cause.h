// One wording for each reason the scheduling service gave for a refusal, so
// that the window and tardix-run name one cause alike.
#pragma once

#include <string>

namespace tardix {

// The cause a refusal is shown with, from the service's error (a D-Bus
// error name, an errno text, or a reason of our own, which is kept as it
// is): "no system bus", "RealtimeKit not installed", "refused by the
// system's policy", "RealtimeKit did not answer in time". Control
// characters from the service are shown escaped, and a long text is cut,
// so that the cause stays on one short line. Pure.
std::string SchedulingCause(const std::string& error);

}  // namespace tardix
