// Global shortcuts on X11: passive grabs of key combinations on the root
// window through the X connection Qt already has, so that the keys reach
// the program whichever window has the focus. Each combination is grabbed
// with and without NumLock and CapsLock, which X counts as modifiers, and
// grabbed again whenever the keyboard mapping changes.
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
  using Regrabbed = std::function<void(const std::vector<std::string>& problems)>;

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

  // `regrabbed` is called after each change of the keyboard mapping, once
  // the bindings are grabbed again, with the problems as Grab gives them.
  void OnKeyboardChanged(Regrabbed regrabbed);

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 private:
  struct Grabbed {
    ShortcutAction action;
    uint8_t keycode;
    uint16_t modifiers;
  };
  // Grabs bindings_ on the current keyboard mapping, lets go of earlier
  // grabs the new ones do not repeat, and returns the problems.
  std::vector<std::string> GrabBindings();
  void UngrabAll();

  Pressed pressed_;
  Regrabbed regrabbed_;
  std::vector<ShortcutBinding> bindings_;
  std::vector<Grabbed> grabbed_;
  uint16_t ignored_modifiers_ = 0;  // CapsLock and NumLock
  bool installed_ = false;
};

}  // namespace tardix
