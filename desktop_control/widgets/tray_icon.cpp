// The tray icon's pictures, tool tip and menu.
#include "desktop_control/widgets/tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "desktop_control/state_text.h"

namespace tardix {
namespace {

// Builds the tray icon with its menu and shows the throttle's state in the picture, tool tip and
// Start/Stop entry. Show() makes the menu and the icon; before it, ShowShortcuts() and Refresh()
// return without effect. Refresh() reads the state anew on each call, and nothing here watches the
// throttle, so whoever changes it elsewhere must call Refresh().
QString StartStopText(ControlState state) {
  switch (state) {
    case ControlState::Idle:
      return QStringLiteral("Start");
    case ControlState::Running:
      return QStringLiteral("Stop");
    case ControlState::LaunchRunning:
      return QStringLiteral("Pause");
    case ControlState::LaunchPaused:
      return QStringLiteral("Resume");
    case ControlState::LaunchClosing:
      break;
  }
  return QStringLiteral("Start");
}

}  // namespace

TrayIcon::TrayIcon(QWidget& window, ControlledThrottle& throttle, ShortcutController& controller,
                   std::function<ShownSpeed(int32_t factor)> shown_speed)
    : QObject(&window), window_(window), throttle_(throttle), controller_(controller),
      shown_speed_(std::move(shown_speed)) {}

// The menu has no parent and the tray icon does not own it, so it is deleted here; icon_ is a
// child of this object and goes with it.
TrayIcon::~TrayIcon() { delete menu_; }

bool TrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::Show(const std::vector<std::string>& shortcut_lines, ChangeShortcuts change) {
  menu_ = new QMenu();
  start_stop_ = menu_->addAction(QStringLiteral("Start"));
  connect(start_stop_, &QAction::triggered, this, [this] {
    controller_.Press(ShortcutAction::StartStop);
    // The press may have changed the state, so the entry switches at once, say from Start to Stop.
    Refresh();
  });
  QAction* show = menu_->addAction(QStringLiteral("Show Tardix"));
  connect(show, &QAction::triggered, this, [this] {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
  });
  menu_->addSeparator();
  // The lines, then the entry that changes them.
  QAction* change_shortcuts = nullptr;
  if (change) {
    change_shortcuts = menu_->addAction(QStringLiteral("Change Shortcuts…"));
    connect(change_shortcuts, &QAction::triggered, this, std::move(change));
  }
  QAction* separator = menu_->addSeparator();
  // The fixed point the lines are inserted before: they stay above Change Shortcuts, or above the
  // separator when there is no such entry, however often they are replaced.
  shortcuts_end_ = change_shortcuts != nullptr ? change_shortcuts : separator;
  ShowShortcuts(shortcut_lines);
  QAction* quit = menu_->addAction(QStringLiteral("Quit"));
  // As the window's close box: the load is shut down and the program ends
  // with 0.
  connect(quit, &QAction::triggered, this, [this] { window_.close(); });

  icon_ = new QSystemTrayIcon(this);
  icon_->setContextMenu(menu_);
  // Only a plain click opens the window.
  connect(icon_, &QSystemTrayIcon::activated, this, [show](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) show->trigger();
  });
  // Before show(), so that the icon has its picture when it appears.
  Refresh();
  icon_->show();
}

void TrayIcon::ShowShortcuts(const std::vector<std::string>& shortcut_lines) {
  if (menu_ == nullptr) return;
  // Deleting an action also takes it out of the menu; the list is then emptied so that no dead
  // pointer is deleted next time.
  for (QAction* line : shortcut_lines_) delete line;
  shortcut_lines_.clear();
  for (const std::string& text : shortcut_lines) {
    auto* line = new QAction(QStringLiteral("Shortcut ") + QString::fromStdString(text), menu_);
    line->setEnabled(false);
    // Each line goes directly before the same entry, which keeps the given order.
    menu_->insertAction(shortcuts_end_, line);
    shortcut_lines_.push_back(line);
  }
}

void TrayIcon::Refresh() {
  if (icon_ == nullptr) return;
  // Read once, so that picture, tool tip and entry agree even if the state changes meanwhile.
  const ControlState state = throttle_.State();
  const QIcon program = QApplication::windowIcon();
  icon_->setIcon(LoadRunsIn(state) ? program : QIcon(program.pixmap(64, QIcon::Disabled)));
  const std::string separator = QLocale().decimalPoint().toStdString();
  const int32_t factor = throttle_.Factor();
  QString tip = QString::fromStdString(StateLine(state, factor, shown_speed_(factor), separator));
  if (!shortfall_.isEmpty()) tip += QLatin1Char('\n') + shortfall_;
  icon_->setToolTip(tip);
  start_stop_->setText(StartStopText(state));
  start_stop_->setEnabled(state != ControlState::LaunchClosing);
}

// Text given before Show() is kept and appears with its first Refresh(); an empty text removes the
// extra line.
void TrayIcon::ShowSchedulingShortfall(const std::string& text) {
  shortfall_ = QString::fromStdString(text);
  Refresh();
}

}  // namespace tardix
