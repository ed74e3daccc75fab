// Whether the program can hope to open a window: the Qt platform it will use
// (the -platform argument, else QT_QPA_PLATFORM, else Qt's choice) and the
// variables that name a display for it. Decided before QApplication exists,
// which would otherwise abort with a core dump and only generic advice.
#pragma once

#include <optional>
#include <string>

namespace tardix {

struct SessionEnvironment {
  std::string platform_argument;  // value of -platform / --platform, or empty
  std::string qpa_platform;       // QT_QPA_PLATFORM, or empty
  std::string display;            // DISPLAY (X11), or empty
  std::string wayland_display;    // WAYLAND_DISPLAY, or empty
};

// Reads the argument list and the environment.
SessionEnvironment CurrentSessionEnvironment(int argc, const char* const* argv);

// Empty when a window can be tried; otherwise the one line to print before
// exiting. A platform list ("wayland;xcb", each name optionally followed by
// ":options") is usable when any of its entries is: xcb needs DISPLAY, the
// wayland platforms need WAYLAND_DISPLAY, and any other platform (offscreen,
// vnc, eglfs, ...) needs neither. Without a chosen platform either variable
// will do.
std::optional<std::string> MissingGraphicalSession(const SessionEnvironment& environment);

}  // namespace tardix
