// The calibration's progress dialog, which stays open until its owner
// closes it.
#include "app/calibration_progress_dialog.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QPushButton>

namespace tardix {

// Shows a calibration's progress and turns the ways of dismissing the dialog into a single request
// to stop. The Cancel button, reject() and closeEvent() all lead to AskToCancel(), whose flag lets
// only the first through and from then on freezes the bar. Closing and resetting at the maximum
// are switched off, so a full bar does not hide the dialog either; its owner does that.
CalibrationProgressDialog::CalibrationProgressDialog(QWidget* window)
    : QProgressDialog(QStringLiteral("Measuring how much the load slows this machine down, "
                                     "for at most about 5 seconds…"),
                      QStringLiteral("Cancel"), 0, kSteps, window) {
  setObjectName(QStringLiteral("CalibrationProgress"));
  setWindowTitle(QStringLiteral("Calibrated Speed"));
  setWindowModality(Qt::WindowModal);
  setAutoClose(false);
  setAutoReset(false);
  setMinimumDuration(0);
  // The button asks; the dialog stays until the measuring has ended.
  disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
  connect(this, &QProgressDialog::canceled, this, [this] { AskToCancel(); });
  setValue(0);
}

void CalibrationProgressDialog::Show(double done) {
  if (cancel_asked_) return;
  // NaN and infinities show as 0, and 1.2 is held at 1. With 1000 steps, 0.4567 becomes step 457.
  const double held = std::isfinite(done) ? std::clamp(done, 0.0, 1.0) : 0.0;
  setValue(static_cast<int>(std::lround(held * kSteps)));
}

void CalibrationProgressDialog::reject() { AskToCancel(); }

void CalibrationProgressDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  AskToCancel();
}

void CalibrationProgressDialog::AskToCancel() {
  if (cancel_asked_) return;
  cancel_asked_ = true;
  setLabelText(QStringLiteral("Cancelling…"));
  if (auto* button = findChild<QPushButton*>()) button->setEnabled(false);
  emit Cancelled();
}

}  // namespace tardix
