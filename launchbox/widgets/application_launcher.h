// Launching the Launchbox's selected entry under load: LaunchClick on the
// GUI thread, the waiter that runs the program and the load, and the
// closing step the waiter hands back to the GUI thread. The window takes no
// input from the launch until its closing step.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <QObject>

class QWidget;

namespace tardix {

class KillThreadLoad;
class LaunchboxControls;
class LaunchGate;
class LaunchProcesses;
class LaunchDisplay;
class TKillThread;
class waitforapplication;

class ApplicationLauncher : public QObject {
  Q_OBJECT

 public:
  // `window` is the main window as a widget (disabled during a launch) and
  // as the LaunchDisplay that shows the factor and state; `launchbox` gives
  // the selected entry. All of them outlive the launcher.
  ApplicationLauncher(QWidget& window, LaunchDisplay& shows, LaunchboxControls& launchbox);
  // Joins the latest waiter, whose closing step is then dropped.
  ~ApplicationLauncher() override;

  // The load generator the launches run, set before the first launch and
  // never during one; it outlives the launcher.
  void AttachLoad(TKillThread& load);
  // Launched programs start at nice 19: set whenever the load runs at
  // normal scheduling (at start-up, and after each Start or launch that
  // asked for scheduling again). Each launch reads it as its program starts.
  void LaunchAtLowestPriority(bool lowest) { launch_at_lowest_priority_.store(lowest); }

  // Launch, a double-click on the list, or the focus entering it: launches
  // the selected entry. Nothing happens when no entry is selected.
  void LaunchClick();

  // The running launch's load, which the global shortcuts pause, resume and
  // tune; null before the first launch.
  LaunchGate* Gate() const { return launch_load_.get(); }
  // A launch has been clicked whose waiter, unpaused, has yet to start the
  // load: the window shows it running already.
  bool LoadStartAwaited() const;

 private:
  // The closing step of a launch, on the GUI thread, with what the waiter's
  // Stop reported.
  void LaunchClosingStep(int32_t saved_factor, bool load_halted);

  QWidget& window_;
  LaunchDisplay& shows_;
  LaunchboxControls& launchbox_;
  TKillThread* load_ = nullptr;
  // Read by the waiter's thread as it starts the program.
  std::atomic<bool> launch_at_lowest_priority_{false};
  // The waiter's view of the load generator and of the system's processes,
  // made at the first launch.
  std::unique_ptr<KillThreadLoad> load_switch_;
  std::shared_ptr<LaunchGate> launch_load_;
  std::shared_ptr<LaunchProcesses> launch_processes_;
  // The control that had the input focus when the window was disabled for a
  // launch; the closing step gives it the focus back. The window's
  // controls live as long as the window.
  QWidget* focus_before_launch_ = nullptr;
  // The latest waiter. Declared last, so it is released (joined) first,
  // while what it uses still exists.
  std::shared_ptr<waitforapplication> latest_waiter_;
};

}  // namespace tardix
