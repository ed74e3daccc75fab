// Guards the creation of the application object against a display that
// cannot be reached: Qt ends the program with a fatal message (abort, core
// dump) when its display platform (xcb, wayland) cannot start, e.g. when
// DISPLAY names an X server that is not there.
#pragma once

namespace tardix {

// While one exists, a fatal Qt message prints one line saying that a
// graphical session is needed and ends the process with exit code 1 and no
// core dump. Other messages pass to the handler that was installed before.
// Make one around the QApplication constructor, on the main thread.
class DisplayStartGuard {
 public:
  DisplayStartGuard();
  ~DisplayStartGuard();
  DisplayStartGuard(const DisplayStartGuard&) = delete;
  DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;
};

}  // namespace tardix
