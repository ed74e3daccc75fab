// Control of the program from outside its window: the global shortcuts
// (X11 key grabs, or the desktop portal off X11; keys from the settings
// file, changed in a dialog from the tray menu on X11), a notification of
// each change they make and the tray icon. Presses go through the
// ShortcutController to the main window, which answers as
// ControlledThrottle. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "desktop_control/shortcut_bindings.h"
#include "desktop_control/shortcut_controller.h"
#include "desktop_control/state_text.h"
#include "desktop_control/widgets/change_notifier.h"

namespace tardix {

class PortalShortcuts;
class ShortcutsDialog;
class TrayIcon;
class X11KeyGrabs;

class DesktopControls : public QObject {
  Q_OBJECT

 public:
  // `throttle` outlives the controls; `real_mhz` gives the processor's
  // clock for the notifications' virtual speed.
  DesktopControls(ControlledThrottle& throttle, std::function<double()> real_mhz, QObject* parent = nullptr);
  ~DesktopControls() override;

  // In calibrated mode, the speed each factor leaves as the window shows
  // it, for the tray's tool tip and the notifications; empty: the factor's
  // own speed of `real_mhz`, as without the mode.
  void UseShownSpeed(std::function<ShownSpeed(int32_t factor)> shown_speed);
  // The speed the tray and the notifications show for `factor`.
  ShownSpeed SpeedFor(int32_t factor) const;

  // The settings file's path: shortcuts.ini in the tardix folder of the
  // configuration folder (ShortcutsFilePlace); empty without one, when the
  // defaults are taken and nothing is saved.
  static QString SettingsPath();

  // Reads the settings file and takes the shortcuts. Returns the line for
  // standard error that says which could not be had and why; empty when
  // all were. Off X11 the desktop portal is asked, and answers later: a
  // problem then gets its own line on standard error, and the state lines
  // follow each answer.
  std::string TakeShortcuts();

  // The dialog that changes the keys, over `window`; the new keys are
  // taken once it has saved them. Only where key grabs work (X11).
  void ChangeShortcuts(QWidget& window);

  // One press of a shortcut: the change, then its notification.
  ShortcutOutcome Press(ShortcutAction action);

  // Shows the tray icon where the desktop has a tray, now or later; nothing
  // without one.
  // `window` is the main window, which outlives the controls.
  void ShowTrayIcon(QWidget& window);
  // The tray icon follows the state and factor now.
  void Refresh();

  // Where the load got less than realtime scheduling at start-up: `text`
  // (LoadScheduling::shortfall) in one desktop notification, and in the
  // tray icon's tool tip from now on, the icon made later included. A
  // menu start shows no standard error; these are what its user sees.
  // Nothing for an empty text; nothing is shown without a notification
  // service or a tray. Once per start.
  void ShowSchedulingShortfall(const std::string& text);

  // What the shortcuts are, and whether they were had, for the user to read
  // (one line each).
  const std::vector<std::string>& ShortcutsState() const { return state_lines_; }

 private:
  ControlledThrottle& throttle_;
  ShortcutController controller_;
  std::function<double()> real_mhz_;
  std::function<ShownSpeed(int32_t factor)> shown_speed_;
  ChangeNotifier notifier_;
  // Reads the settings file into bindings_, adding what it gets wrong to
  // `problems`.
  void ReadSettings(std::vector<std::string>& problems);
  // Grabs bindings_ and sets the state lines; returns the refusals.
  std::vector<std::string> GrabShortcuts();
  // The tray menu shows state_lines_.
  void ShowStateLines();

  std::unique_ptr<X11KeyGrabs> grabs_;
  std::unique_ptr<PortalShortcuts> portal_;
  std::vector<ShortcutBinding> bindings_;
  std::vector<std::string> state_lines_;
  TrayIcon* tray_ = nullptr;  // owned by the window
  std::string shortfall_;     // for a tray icon made later
  QPointer<ShortcutsDialog> dialog_;  // while open; owned by the window
};

}  // namespace tardix
