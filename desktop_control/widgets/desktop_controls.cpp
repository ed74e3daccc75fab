// Taking the shortcuts, and what a press does.
#include "desktop_control/widgets/desktop_controls.h"

#include <cstdio>

#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QFile>

#include "desktop_control/shortcut_bindings.h"
#include "desktop_control/shortcut_state_lines.h"
#include "desktop_control/shortcuts_file.h"
#include "desktop_control/state_text.h"
#include "desktop_control/widgets/portal_shortcuts.h"
#include "desktop_control/widgets/shortcuts_dialog.h"
#include "desktop_control/widgets/status_notifier_probe.h"
#include "desktop_control/widgets/tray_icon.h"
#include "desktop_control/widgets/x11_key_grabs.h"

namespace tardix {
namespace {

// How long the tray's host has to answer before the icon is made.
constexpr int kTrayAnswerMs = 2000;

}  // namespace

DesktopControls::DesktopControls(ControlledThrottle& throttle, std::function<double()> real_mhz, QObject* parent)
    : QObject(parent), throttle_(throttle), controller_(throttle), real_mhz_(std::move(real_mhz)) {}

void DesktopControls::ShowTrayIcon(QWidget& window) {
  // Made even while no tray is there: Qt shows the icon in a tray that
  // comes later, and none (and says nothing) while there is none.
  if (tray_ != nullptr) return;
  // Elsewhere than on X11 only a StatusNotifier host can show it, and Qt's
  // X11 fallback would complain on other platforms: none there unless a
  // host is there now.
  // Qt's questions to the tray's host wait in this thread without a
  // deadline of ours: it is asked first, beside the window.
  ProbeStatusNotifierWatcher(this, kTrayAnswerMs, [this, &window](bool usable, const std::string& why) {
    if (!usable) {
      std::fprintf(stderr, "tardix: %s; no tray icon\n", why.c_str());
      return;
    }
    if (tray_ != nullptr) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb") && !TrayIcon::Available()) return;
    tray_ = new TrayIcon(window, throttle_, controller_, [this](int32_t factor) { return SpeedFor(factor); });
    TrayIcon::ChangeShortcuts change;
    if (grabs_) change = [this, &window] { ChangeShortcuts(window); };
    tray_->Show(state_lines_, change);
    if (!shortfall_.empty()) tray_->ShowSchedulingShortfall(shortfall_);
  });
}

void DesktopControls::ShowSchedulingShortfall(const std::string& text) {
  if (text.empty() || !shortfall_.empty()) return;
  shortfall_ = text;
  // A notification starts a sentence.
  QString shown = QString::fromStdString(text);
  shown[0] = shown[0].toUpper();
  notifier_.NotifyWithoutWaiting(shown, ChangeNotifier::kSchedulingExpiresMs);
  if (tray_ != nullptr) tray_->ShowSchedulingShortfall(text);
}

void DesktopControls::UseShownSpeed(std::function<ShownSpeed(int32_t factor)> shown_speed) {
  shown_speed_ = std::move(shown_speed);
  Refresh();
}

ShownSpeed DesktopControls::SpeedFor(int32_t factor) const {
  if (shown_speed_) return shown_speed_(factor);
  return FactorSpeed(real_mhz_(), factor);
}

void DesktopControls::Refresh() {
  if (tray_ != nullptr) tray_->Refresh();
}

DesktopControls::~DesktopControls() = default;

QString DesktopControls::SettingsPath() {
  const std::optional<platform::ProgramFilePlace> place = ShortcutsFilePlace(platform::ProcessUserFolderEnvironment());
  return place ? QFile::decodeName(place->path.c_str()) : QString();
}

std::string DesktopControls::TakeShortcuts() {
  std::vector<std::string> problems;
  ReadSettings(problems);
  if (!X11KeyGrabs::Available()) {
    // Off X11 the desktop portal binds them, and answers later: the lines
    // and the problems then are shown and printed as they come.
    portal_ = std::make_unique<PortalShortcuts>(
        bindings_, [this](ShortcutAction action) { Press(action); },
        [this](const std::vector<std::string>& lines, const std::string& problem_line) {
          state_lines_ = lines;
          if (!problem_line.empty()) std::fprintf(stderr, "%s\n", problem_line.c_str());
          ShowStateLines();
        });
    const std::string problem = portal_->Start();
    if (!problem.empty()) problems.push_back(problem);
    state_lines_ = portal_->Lines();
  } else {
    grabs_ = std::make_unique<X11KeyGrabs>([this](ShortcutAction action) { Press(action); });
    // Keys that another layout puts elsewhere are grabbed anew; the menu
    // and standard error say what that gave.
    grabs_->OnKeyboardChanged([this](const std::vector<std::string>& refused) {
      state_lines_ = GrabbedStateLines(bindings_, refused);
      ShowStateLines();
      const std::string line = ShortcutProblemsLine(refused);
      if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    });
    const std::vector<std::string> refused = GrabShortcuts();
    problems.insert(problems.end(), refused.begin(), refused.end());
  }
  ShowStateLines();
  return ShortcutProblemsLine(problems);
}

void DesktopControls::ReadSettings(std::vector<std::string>& problems) {
  ShortcutsFile file = ReadShortcutsFile(QFile::encodeName(SettingsPath()).toStdString(), platform::SystemFileOps());
  bindings_ = std::move(file.bindings);
  problems.insert(problems.end(), file.problems.begin(), file.problems.end());
}

std::vector<std::string> DesktopControls::GrabShortcuts() {
  const std::vector<std::string> refused = grabs_->Grab(bindings_);
  state_lines_ = GrabbedStateLines(bindings_, refused);
  return refused;
}

void DesktopControls::ChangeShortcuts(QWidget& window) {
  if (!grabs_) return;
  if (dialog_ != nullptr) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  dialog_ = new ShortcutsDialog(SettingsPath(), bindings_, &window);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  // While the dialog is open the keys are let go, so that the editors get
  // them instead of the load; closed, the keys in the settings file are
  // taken again, whether new or not.
  grabs_->Grab({});
  connect(dialog_, &QDialog::finished, this, [this, &window] {
    dialog_ = nullptr;
    std::vector<std::string> problems;
    ReadSettings(problems);
    const std::vector<std::string> refused = GrabShortcuts();
    problems.insert(problems.end(), refused.begin(), refused.end());
    ShowStateLines();
    const std::string line = ShortcutProblemsLine(problems);
    if (line.empty()) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    QMessageBox::warning(&window, QStringLiteral("Tardix"), QString::fromStdString(line));
  });
  dialog_->open();
}

void DesktopControls::ShowStateLines() {
  if (tray_ != nullptr) tray_->ShowShortcuts(state_lines_);
}

ShortcutOutcome DesktopControls::Press(ShortcutAction action) {
  const ShortcutOutcome outcome = controller_.Press(action);
  Refresh();
  if (outcome.acted) {
    const std::string separator = QLocale().decimalPoint().toStdString();
    notifier_.Notify(QString::fromStdString(StateLine(outcome.state, outcome.factor, SpeedFor(outcome.factor), separator)));
  }
  return outcome;
}

}  // namespace tardix
