// Global shortcuts on X11: passive grabs of key combinations on the root
// window through the X connection Qt already has, so that the keys reach
// the program whichever window has the focus. Each combination is grabbed
// with and without NumLock and CapsLock, which X counts as modifiers.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>

#include "desktop_control/shortcut_bindings.h"

namespace tardix {

class X11KeyGrabs final : public QAbstractNativeEventFilter {
 public:
  using Pressed = std::function<void(ShortcutAction)>;

  // Grabs nothing yet; `pressed` is called for every press of a grabbed
  // combination (a held key repeats).
  explicit X11KeyGrabs(Pressed pressed);
  // Lets go of every grab.
  ~X11KeyGrabs() override;

  // True when the program runs on X11 (Qt's xcb platform).
  static bool Available();

  // Grabs each binding that has keys and listens for them. Returns one
  // problem text per binding that could not be had, e.g. "Ctrl+Alt+Insert
  // (Start/Stop) is held by another program".
  std::vector<std::string> Grab(const std::vector<ShortcutBinding>& bindings);

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 private:
  struct Grabbed {
    ShortcutAction action;
    uint8_t keycode;
    uint16_t modifiers;
  };
  void UngrabAll();

  Pressed pressed_;
  std::vector<Grabbed> grabbed_;
  uint16_t ignored_modifiers_ = 0;  // CapsLock and NumLock
  bool installed_ = false;
};

}  // namespace tardix
