// LaunchClick and the closing step the waiter hands back to the GUI thread.
#include "launchbox/widgets/application_launcher.h"

#include <QMetaObject>
#include <QWidget>

#include "desktop_control/launch_gate.h"
#include "launchbox/factor_text.h"
#include "launchbox/wait_for_application.h"
#include "launchbox/widgets/launch_display.h"
#include "launchbox/widgets/launchbox_controls.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

// The system's processes, started at nice 19 or not as the launcher's flag
// says when each program starts: a Start between two launches may have
// changed it.
class PriorityFollowingProcesses final : public LaunchProcesses {
 public:
  explicit PriorityFollowingProcesses(const std::atomic<bool>& lowest) : lowest_(lowest) {}
  // Both on the waiter's thread, one launch at a time.
  std::optional<platform::ProcessHandle> StartProcess(const std::string& path) override {
    started_by_ = lowest_.load() ? &at_lowest_ : &plain_;
    return started_by_->StartProcess(path);
  }
  void WaitForProcess(platform::ProcessHandle handle) override { started_by_->WaitForProcess(handle); }

 private:
  const std::atomic<bool>& lowest_;
  LaunchProcesses* started_by_ = &plain_;
  SystemProcesses plain_{false};
  SystemProcesses at_lowest_{true};
};

}  // namespace

ApplicationLauncher::ApplicationLauncher(QWidget& window, LaunchDisplay& shows, LaunchboxControls& launchbox)
    : window_(window), shows_(shows), launchbox_(launchbox) {}

ApplicationLauncher::~ApplicationLauncher() = default;

void ApplicationLauncher::AttachLoad(TKillThread& load) {
  load_ = &load;
  launch_load_.reset();
  load_switch_.reset();  // made again for this generator at the next launch
}

bool ApplicationLauncher::LoadStartAwaited() const { return launch_load_ && launch_load_->StartAwaited(); }

void ApplicationLauncher::LaunchClick() {
  const int index = launchbox_.SelectedIndex();
  const LaunchList& launches = launchbox_.Launches;
  if (index < 0 || static_cast<std::size_t>(index) >= launches.Count()) return;
  const auto entry = static_cast<std::size_t>(index);

  shows_.ShowRunningState();
  const int32_t f0 = TextToFactor(launches.FactorList()[entry]);

  if (!launch_load_) {
    load_switch_ = std::make_unique<KillThreadLoad>(*load_);
    launch_load_ = std::make_shared<LaunchGate>(*load_switch_);
  }
  if (!launch_processes_) launch_processes_ = std::make_shared<PriorityFollowingProcesses>(launch_at_lowest_priority_);
  // The previous waiter has had its closing step (the window took no input
  // before it); at most its return is left, so joining it here is brief.
  latest_waiter_.reset();
  // The closing step is posted to this object's thread; a step still queued
  // when the launcher is destroyed is dropped with it.
  std::shared_ptr<waitforapplication> waiter = waitforapplication::CreateSuspended(
      launches.PathList()[entry], *launch_load_, *launch_processes_, [this](int32_t saved_factor, bool load_halted) {
        QMetaObject::invokeMethod(
            this, [this, saved_factor, load_halted] { LaunchClosingStep(saved_factor, load_halted); },
            Qt::QueuedConnection);
      });
  if (!waiter) {
    // No thread for the waiter: nothing was changed but the running state.
    shows_.ShowStoppedState();
    return;
  }
  latest_waiter_ = waiter;

  waiter->SavedFactor = shows_.ShownFactor();
  const int32_t f = shows_.ShowLaunchFactor(f0);
  load_->SetFactor(f);

  window_.repaint();
  // Disabling the window takes the focus from its control (Qt clears it);
  // the closing step gives it back.
  focus_before_launch_ = window_.focusWidget();
  window_.setEnabled(false);
  // The waiter starts the load from its own thread.
  shows_.KeepLoadScheduling();
  launch_load_->BeginLaunch();
  waiter->Resume();
}

void ApplicationLauncher::LaunchClosingStep(int32_t saved_factor, bool load_halted) {
  // One step: no event is processed between its parts.
  launch_load_->EndLaunch();
  window_.setEnabled(true);
  // The waiter's Stop may not have halted the load, which then runs on at
  // the saved factor: the window says so, as after a refused Stop!!!, and
  // Stop!!! tries again. Disabled before the focus comes back, so that the
  // focus cannot pass from a disabled Launch into the list, which would
  // launch again.
  if (!load_halted) launchbox_.SetLaunchingEnabled(false);
  // The focus comes back where it was, as a return and not an entering:
  // the list box does not launch again.
  if (focus_before_launch_ != nullptr && focus_before_launch_->isEnabled()) {
    focus_before_launch_->setFocus(Qt::OtherFocusReason);
  }
  focus_before_launch_ = nullptr;
  shows_.ShowRestoredFactor(saved_factor);
  if (load_halted) {
    shows_.ShowStoppedState();
  } else {
    shows_.ShowRunningState();
  }
  window_.repaint();
}

}  // namespace tardix
