// Launching the selected launch list entry: LaunchClick on the GUI thread,
// and the closing step the waiter hands back to it.
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>

#include "app/main_window.h"
#include "launchbox/factor_text.h"
#include "launchbox/wait_for_application.h"
#include "launchbox/widgets/list_box.h"
#include "throttle/kill_thread.h"
#include "throttle/widgets/gauge.h"

namespace tardix {

void TForm1::LaunchClick() {
  const int index = SelectedIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= Launches.Count()) return;
  const auto entry = static_cast<std::size_t>(index);

  ShowRunningState();
  const int32_t f0 = TextToFactor(Launches.FactorList()[entry]);

  if (!launch_load_) launch_load_ = std::make_shared<KillThreadLoad>(*LoadGenerator);
  if (!launch_processes_) launch_processes_ = std::make_shared<SystemProcesses>(launch_at_lowest_priority_);
  // The previous waiter has had its closing step (the window took no input
  // before it); at most its return is left, so joining it here is brief.
  latest_waiter_.reset();
  // The closing step is posted to this window's thread; a step still queued
  // when the window is destroyed is dropped with it.
  std::shared_ptr<waitforapplication> waiter = waitforapplication::CreateSuspended(
      Launches.PathList()[entry], *launch_load_, *launch_processes_, [this](int32_t saved_factor) {
        QMetaObject::invokeMethod(this, [this, saved_factor] { LaunchClosingStep(saved_factor); },
                                  Qt::QueuedConnection);
      });
  if (!waiter) {
    // No thread for the waiter: nothing was changed but the running state.
    ShowStoppedState();
    return;
  }
  latest_waiter_ = waiter;

  waiter->SavedFactor = TrackBar1->value();
  TrackBar1->setValue(f0);  // clamps to 0 .. 98 and runs no handler
  const int32_t f = TrackBar1->value();
  Gauge1->SetProgress(f);
  ShowVirtualSpeed(f);
  LoadGenerator->Factor.store(f, std::memory_order_relaxed);

  repaint();
  // Disabling the window takes the focus from its control (Qt clears it);
  // the closing step gives it back.
  focus_before_launch_ = focusWidget();
  setEnabled(false);
  // The waiter starts the load from its own thread.
  KeepLoadSchedulingBeforeStart();
  waiter->Resume();
}

void TForm1::LaunchClosingStep(int32_t saved_factor) {
  // One step: no event is processed between its parts.
  setEnabled(true);
  // The waiter's Stop may not have halted the load, which then runs on at
  // the saved factor: the window says so, as after a refused Stop!!!, and
  // Stop!!! tries again. Disabled before the focus comes back, so that the
  // focus cannot pass from a disabled Launch into the list, which would
  // launch again.
  const bool load_halted = LoadGenerator->Suspended();
  if (!load_halted) {
    ListBox1->setEnabled(false);
    Launch->setEnabled(false);
  }
  // The focus comes back where it was, as a return and not an entering:
  // the list box does not launch again.
  if (focus_before_launch_ != nullptr && focus_before_launch_->isEnabled()) {
    focus_before_launch_->setFocus(Qt::OtherFocusReason);
  }
  focus_before_launch_ = nullptr;
  TrackBar1->setValue(saved_factor);
  ShowVirtualSpeed(saved_factor);
  if (load_halted) {
    ShowStoppedState();
  } else {
    ShowRunningState();
  }
  repaint();
}

}  // namespace tardix
