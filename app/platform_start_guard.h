// Guards the creation of the application object: Qt ends the program with a
// fatal message (abort, core dump) when its platform cannot start, e.g. when
// DISPLAY names an X server that is not there.
#pragma once

namespace tardix {

// While one exists, a fatal Qt message prints one line saying that a
// graphical session is needed and ends the process with exit code 1 and no
// core dump. Other messages pass to the handler that was installed before.
// Make one around the QApplication constructor, on the main thread.
class PlatformStartGuard {
 public:
  PlatformStartGuard();
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace tardix
