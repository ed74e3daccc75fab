// The progress dialog of a calibration: window-modal, so the window behind
// it keeps repainting but takes no input, and open until the calibration
// has really ended. Cancel, Escape and the close button only ask for the
// end (Cancelled); the owner closes the dialog once the measuring thread
// has stopped the load and returned. GUI thread only.
#pragma once

#include <QProgressDialog>

namespace tardix {

class CalibrationProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  // The bar counts from 0 to kSteps.
  static constexpr int kSteps = 1000;

  explicit CalibrationProgressDialog(QWidget* window);

  // `done` from 0 to 1, on the bar, whose percentage is the one measure of
  // progress shown. The sentence above it stays: the calibration's own
  // steps carry figures of their own (the duty being measured, in percent)
  // that would read as a second, different progress.
  void Show(double done);
  // Whether the user has asked for the end.
  bool CancelAsked() const { return cancel_asked_; }

  void reject() override;

 signals:
  // Cancel, Escape or the close button, once.
  void Cancelled();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AskToCancel();

  bool cancel_asked_ = false;
};

}  // namespace tardix
