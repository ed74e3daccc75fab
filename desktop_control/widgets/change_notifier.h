// A desktop notification of each change a shortcut made, through the
// notification service on the session bus (org.freedesktop.Notifications).
// Each replaces the one before instead of stacking, and expires after about
// two seconds. Without a session bus or a service, nothing is shown and
// nothing fails. GUI thread only.
#pragma once

#include <cstdint>

#include <QString>

namespace tardix {

class ChangeNotifier {
 public:
  // How long a notification stays, in milliseconds.
  static constexpr int kExpiresMs = 2000;

  // How long the notice that the load got less than realtime stays: long
  // enough to read its line for limits.conf.
  static constexpr int kSchedulingExpiresMs = 30000;

  // Shows `text` under the program's name, in place of the last one shown.
  void Notify(const QString& text);

  // Shows `text` for `expires_ms` without waiting for any answer: the call
  // is sent and its reply dropped, so a slow or stuck service never holds
  // the GUI thread. It asks the bus not to start a service for it. Later
  // notifications do not replace this one.
  void NotifyWithoutWaiting(const QString& text, int expires_ms);

 private:
  // The service's id of the last notification, 0 before the first.
  uint32_t last_id_ = 0;
};

}  // namespace tardix
