// The tray icon, where the desktop has a tray: the icon shows whether the
// load runs (the program's icon, greyed while it does not), its tool tip the
// factor, virtual speed and state (and, where the load got less than
// realtime, what it got and the step for more), and its menu offers
// Start/Stop, Show Tardix, the shortcuts' state (and Change Shortcuts…
// where they can be changed) and Quit. Quit closes the main window, which
// ends the program as closing it always does. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "desktop_control/shortcut_controller.h"
#include "desktop_control/state_text.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace tardix {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // `window` is the main window; `throttle` gives the state and factor,
  // `controller` carries out Start/Stop, `shown_speed` gives the speed a
  // factor leaves (calibrated or not). All outlive the icon.
  TrayIcon(QWidget& window, ControlledThrottle& throttle, ShortcutController& controller,
           std::function<ShownSpeed(int32_t factor)> shown_speed);
  ~TrayIcon() override;

  // True when the desktop has a tray to show an icon in.
  static bool Available();

  using ChangeShortcuts = std::function<void()>;

  // Shows the icon with the shortcuts' state lines in its menu, and a
  // Change Shortcuts… entry that calls `change` unless it is empty.
  void Show(const std::vector<std::string>& shortcut_lines, ChangeShortcuts change);
  // The menu shows these lines in place of the shortcuts' earlier ones.
  void ShowShortcuts(const std::vector<std::string>& shortcut_lines);
  // The icon, tool tip and Start/Stop entry for the state now.
  void Refresh();
  // The tool tip carries `text` on a line of its own under the state from
  // now on: what the load's scheduling fell short of, and the step for more.
  void ShowSchedulingShortfall(const std::string& text);

 private:
  QWidget& window_;
  ControlledThrottle& throttle_;
  ShortcutController& controller_;
  std::function<ShownSpeed(int32_t factor)> shown_speed_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* start_stop_ = nullptr;
  QAction* shortcuts_end_ = nullptr;  // the entry after the lines
  std::vector<QAction*> shortcut_lines_;
  QString shortfall_;  // empty: the load got realtime
};

}  // namespace tardix
