// Whether the session's StatusNotifierWatcher, the host of D-Bus tray
// icons, answers, found out without waiting in the window's thread. Qt asks
// it synchronously when a tray icon is made (and when asked whether a tray
// is there), with D-Bus's 25 s time-out each time: a watcher that never
// answers would freeze the window at start.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace tardix {

// Calls `then` on the window's thread, once: with true where making a tray
// icon will not wait (the watcher answered, or there is none, or no
// session bus), with false and the reason where it did not answer within
// `within_ms`. Without a session bus `then` is called before this returns.
// Nothing is called once `context` is gone.
void ProbeStatusNotifierWatcher(QObject* context, int within_ms,
                                std::function<void(bool usable, const std::string& why)> then);

}  // namespace tardix
