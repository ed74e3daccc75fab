// Control of the program from outside its window: the global shortcuts
// (X11 key grabs, or the desktop portal off X11; keys from the settings
// file) and a notification of each change they make. Presses go through the ShortcutController to the main
// window, which answers as ControlledThrottle. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "desktop_control/shortcut_controller.h"
#include "desktop_control/widgets/change_notifier.h"

namespace tardix {

class PortalShortcuts;
class TrayIcon;
class X11KeyGrabs;

class DesktopControls : public QObject {
  Q_OBJECT

 public:
  // `throttle` outlives the controls; `real_mhz` gives the processor's
  // clock for the notifications' virtual speed.
  DesktopControls(ControlledThrottle& throttle, std::function<double()> real_mhz, QObject* parent = nullptr);
  ~DesktopControls() override;

  // The settings file's path: shortcuts.ini in the tardix folder of the
  // XDG config folder ($XDG_CONFIG_HOME, else ~/.config).
  static QString SettingsPath();

  // Reads the settings file and takes the shortcuts. Returns the line for
  // standard error that says which could not be had and why; empty when
  // all were. Off X11 the desktop portal is asked, and answers later: a
  // problem then gets its own line on standard error, and the state lines
  // follow each answer.
  std::string TakeShortcuts();

  // One press of a shortcut: the change, then its notification.
  ShortcutOutcome Press(ShortcutAction action);

  // Shows the tray icon where the desktop has a tray, now or later; nothing
  // without one.
  // `window` is the main window, which outlives the controls.
  void ShowTrayIcon(QWidget& window);
  // The tray icon follows the state and factor now.
  void Refresh();

  // What the shortcuts are, and whether they were had, for the user to read
  // (one line each).
  const std::vector<std::string>& ShortcutsState() const { return state_lines_; }

 private:
  // Shows state_lines_ in the tray icon's menu.
  void ShowStateLines();

  ControlledThrottle& throttle_;
  ShortcutController controller_;
  std::function<double()> real_mhz_;
  ChangeNotifier notifier_;
  std::unique_ptr<X11KeyGrabs> grabs_;
  std::unique_ptr<PortalShortcuts> portal_;
  std::vector<std::string> state_lines_;
  TrayIcon* tray_ = nullptr;  // owned by the window
};

}  // namespace tardix
