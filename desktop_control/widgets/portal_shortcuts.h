// Global shortcuts through the desktop portal (xdg-desktop-portal's
// org.freedesktop.portal.GlobalShortcuts on the session bus), where the
// program is not an X11 client and cannot grab keys itself: a session is
// created, the shortcuts bound with their keys as the preferred triggers,
// and the portal's Activated / Deactivated signals press them. The desktop
// decides the keys in the end (its own dialog may confirm or change them),
// and reports them back.
//
// Every call is asynchronous: the program works at once, the state lines
// say "being set up" until the portal answers, and a portal that never
// answers holds nothing up. A held factor key is repeated here, since the
// portal reports its press and release only.
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "desktop_control/held_key_repeat.h"
#include "desktop_control/portal_replies.h"
#include "desktop_control/portal_shortcut_lines.h"
#include "desktop_control/shortcut_bindings.h"

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace tardix {

class PortalShortcuts : public QObject {
  Q_OBJECT

 public:
  using Pressed = std::function<void(ShortcutAction)>;
  // The state lines changed; `problem_line` is the line for standard error
  // when the shortcuts could not be had, empty otherwise.
  using Updated = std::function<void(const std::vector<std::string>& lines, const std::string& problem_line)>;

  // Asks nothing yet. `pressed` is called for every press and repeat,
  // `updated` whenever the lines change.
  PortalShortcuts(std::vector<ShortcutBinding> bindings, Pressed pressed, Updated updated, QObject* parent = nullptr);
  // Closes the portal's session, without waiting for the portal.
  ~PortalShortcuts() override;

  // The keys' repeat: the first repeat after kRepeatDelayMs, then at Qt's
  // keyboard auto-repeat rate (QStyleHints; Qt has no hint for the delay).
  // 660 ms is the X server's default delay (xset q), which desktops keep.
  static constexpr int kRepeatDelayMs = 660;

  // Starts asking the portal and returns at once, with the problem when
  // it is clear already that none can be had (no session bus), empty
  // otherwise. Later answers reach `updated`.
  std::string Start();

  std::vector<std::string> Lines() const { return lines_.Lines(); }

 private slots:
  void OnResponse(const QDBusMessage& message);
  void OnActivated(const QDBusMessage& message);
  void OnDeactivated(const QDBusMessage& message);
  void OnShortcutsChanged(const QDBusMessage& message);
  void OnSessionClosed(const QDBusMessage& message);

 private:
  // A call whose answer is a Request object, its Response awaited on
  // the path predicted from `token`.
  void Ask(PortalStep step, const QString& method, const QList<QVariant>& arguments, const QString& token);
  void Probed(QDBusPendingCallWatcher* call);
  void CreateSession();
  void SessionCreated(const QVariantMap& results);
  void BindShortcuts();
  void ShortcutsBound(const QVariantMap& results);
  void ListenToRequest(const QString& path);
  void StopListeningToRequest();
  void Fail(const std::string& problem);
  void Report(const std::string& problem_line = {});
  QString NextToken();
  void ScheduleRepeat();
  void Repeat();

  std::vector<ShortcutBinding> bindings_;
  Pressed pressed_;
  Updated updated_;
  PortalShortcutLines lines_;
  HeldKeyRepeat repeat_;
  QTimer repeat_timer_;
  QElapsedTimer clock_;
  PortalStep step_ = PortalStep::Probe;
  QString request_path_;  // the Request whose Response is awaited, if any
  QString session_;       // the session's handle once created
  int tokens_ = 0;
  bool failed_ = false;
};

}  // namespace tardix
