// Switching the window's calibrated mode on and off, the calibration's
// thread and dialog, and keeping the choice in settings.ini.
#include "app/calibrated_speed_option.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include <QAction>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "app/calibration_progress_dialog.h"
#include "launchbox/launch_list_place.h"
#include "platform/file_ops.h"
#include "speed_calibration/calibrated_speed_setting.h"
#include "throttle/kill_thread.h"
#include "throttle/widgets/throttle_controls.h"
#include "widget_kit/error_box.h"

namespace tardix {
namespace {

// How often the dialog follows the measuring thread.
constexpr int kPollMs = 30;

}  // namespace

SettingsPlace ProcessSettingsPlace() {
  const std::optional<std::string> config_home = ConfigHome(ProcessListPlaceEnvironment());
  // The empty place returned here is what Restore() and Save() test for: both do nothing when the
  // path is empty.
  if (!config_home) return {};
  std::string folder = *config_home;
  if (folder.back() != '/') folder += '/';
  folder += "tardix";
  return {folder + "/" + kSettingsFileName, folder};
}

// The record the measuring thread and the GUI thread share for one calibration. The thread writes
// `done`, `outcome` and `finished`; the GUI thread sets `cancel`. Each calibration gets a new one,
// so a cancel can only reach the run it was meant for.
class CalibratedSpeedOption::WorkerProgress final : public CalibrationProgress {
 public:
  // The step's text is not shown: the dialog's bar is the one measure of
  // progress (CalibrationProgressDialog::Show).
  void Report(double done, std::string_view) override {
    const std::lock_guard lock(mutex);
    this->done = done;
  }
  // Cancelling is cooperative: the flag has an effect only when the measuring code asks here.
  bool CancelRequested() override { return cancel.load(); }

  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  std::mutex mutex;  // guards the two below
  double done = 0;
  CurveOutcome outcome;  // once finished
};

// The item and the throttle controls are used without a null check, so both must be given and must
// outlive the option. The timer is only prepared here; StartCalibration() starts it.
CalibratedSpeedOption::CalibratedSpeedOption(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  parts_.item->setCheckable(true);
  parts_.item->setChecked(false);
  parts_.item->setObjectName(QStringLiteral("CalibratedSpeed"));
  // Only the user's choices: the program sets the check mark without this.
  connect(parts_.item, &QAction::triggered, this, [this](bool checked) { Chosen(checked); });
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, [this] { PollCalibration(); });
}

// Destroying a std::thread that is still joinable ends the process, and the thread also holds a
// reference to the load, so the destructor waits for it. `progress_` is set whenever `worker_` is
// joinable, because PollCalibration() joins before it resets the record.
CalibratedSpeedOption::~CalibratedSpeedOption() {
  if (!worker_.joinable()) return;
  progress_->cancel = true;
  worker_.join();
}

void CalibratedSpeedOption::Restore() {
  if (parts_.settings.path.empty()) return;
  const LoadedCalibratedSpeed loaded = LoadCalibratedSpeed(parts_.settings.path, platform::SystemFileOps());
  if (loaded.error) std::fprintf(stderr, "tardix: %s\n", loaded.error->c_str());
  if (!loaded.on || on_ || Calibrating()) return;
  parts_.item->setChecked(true);
  // Not saved, as the file already says on. A calibration that fails or is cancelled here
  // therefore leaves the stored choice alone, and the next start tries again.
  SwitchOn(/*save=*/false);
}

bool CalibratedSpeedOption::On() const { return on_; }

const SlowdownCurve* CalibratedSpeedOption::ShownCurve() const {
  return on_ && curves_ ? &curves_->one_thread : nullptr;
}

ShownSpeed CalibratedSpeedOption::SpeedFor(int32_t factor) const {
  const double real_mhz = parts_.throttle->RealSpeedMhz;
  if (!on_ || !curves_) return FactorSpeed(real_mhz, factor);
  return {CalibratedVirtualSpeedMhz(real_mhz, curves_->one_thread, factor), true};
}

void CalibratedSpeedOption::UpdateEnabled() {
  // Calibrating() turns false only when the thread has been joined, so callers that end a
  // calibration must join first.
  parts_.item->setEnabled(!Calibrating() && !parts_.launch_in_progress());
}

void CalibratedSpeedOption::LoadReplaced() {
  if (on_ && curves_) parts_.load().UseCalibratedDuties(DutiesForPositions(curves_->one_thread));
}

void CalibratedSpeedOption::Chosen(bool on) {
  // Qt has already flipped the check mark when `triggered` arrives, so a refused click has to set
  // it back. During a calibration the mark stays on, standing for the choice being carried out.
  if (Calibrating()) {
    parts_.item->setChecked(true);
    return;
  }
  if (parts_.launch_in_progress()) {
    // The launch's load runs under the mode it started with.
    parts_.item->setChecked(on_);
    Tell(QStringLiteral("Calibrated Speed can be switched once the launched application has ended"));
    return;
  }
  if (on) {
    SwitchOn(/*save=*/true);
  } else {
    SwitchOff(/*save=*/true);
  }
}

void CalibratedSpeedOption::SwitchOn(bool save) {
  // Curves obtained earlier in this run are used again without measuring. This comes before the
  // check for a running load, so the mode can then be switched on while the load runs.
  if (curves_) {
    Apply(*curves_);
    if (save) Save(true);
    return;
  }
  if (parts_.throttle->KillerRunning()) {
    // Calibrating measures a program alone and under the calibrated load:
    // a load already running would falsify both.
    parts_.item->setChecked(false);
    Tell(QStringLiteral("Stop the load first: the first use of Calibrated Speed measures this machine "
                        "without it"));
    return;
  }
  StartCalibration(save);
}

// `curves_` is kept, so that switching on again takes effect at once. The signal goes out only if
// the mode was really on, and last, when the load and the label have left it.
void CalibratedSpeedOption::SwitchOff(bool save) {
  const bool was_on = on_;
  on_ = false;
  parts_.load().UseCalibratedDuties(std::nullopt);
  parts_.throttle->UseCalibratedCurve(std::nullopt);
  parts_.item->setChecked(false);
  if (save) Save(false);
  if (was_on) emit ModeChanged(false);
}

void CalibratedSpeedOption::Apply(const CalibratedCurves& curves) {
  on_ = true;
  // The one-thread curve: "Virtual CPU speed" is what a CPU-bound program
  // of one thread gets.
  parts_.load().UseCalibratedDuties(DutiesForPositions(curves.one_thread));
  parts_.throttle->UseCalibratedCurve(curves.one_thread);
  parts_.item->setChecked(true);
  // Emitted last, so that a slot asking On() or ShownCurve(), or looking at the item, finds the
  // new mode fully in place.
  emit ModeChanged(true);
}

// Starts the measuring and returns at once; PollCalibration() collects the result. `save` is kept
// in a member because the choice is stored only when the curves have arrived.
void CalibratedSpeedOption::StartCalibration(bool save) {
  save_when_done_ = save;
  progress_ = std::make_shared<WorkerProgress>();
  CurveRequest request;
  const std::string scheduling = parts_.scheduling ? parts_.scheduling() : std::string();
  request.scheduling = scheduling.empty() ? std::string("normal scheduling") : scheduling;
  request.probe_nice = parts_.started_programs_nice ? parts_.started_programs_nice() : 0;
  // The thread uses this reference until it is joined, so the generator must not be replaced or
  // destroyed during a calibration.
  TKillThread& load = parts_.load();
  dialog_ = new CalibrationProgressDialog(parts_.window);
  // The lambdas hold their own share of the record, so it stays valid for them after
  // PollCalibration() has reset `progress_`.
  std::shared_ptr<WorkerProgress> progress = progress_;
  connect(dialog_, &CalibrationProgressDialog::Cancelled, this, [progress] { progress->cancel = true; });
  dialog_->show();
  auto measure = [progress, obtain = parts_.obtain, &load, request] {
    CurveOutcome outcome;
    // An exception that left the thread's function would end the process, so it is turned into a
    // failed outcome.
    try {
      outcome = obtain(load, request, *progress);
    } catch (const std::exception& failure) {
      outcome = {CurveOutcome::Kind::kFailed, std::nullopt, failure.what()};
    }
    {
      const std::lock_guard lock(progress->mutex);
      progress->outcome = std::move(outcome);
    }
    // Set last, after the outcome is stored: the GUI thread takes the outcome as soon as it sees
    // this flag.
    progress->finished = true;
  };
  try {
    // If this throws, `worker_` stays unjoinable, but the record is marked finished, so the next
    // poll closes the dialog and reports the failure in the usual way.
    worker_ = std::thread(std::move(measure));
  } catch (const std::system_error& failure) {
    // No thread to measure on: as a failed calibration.
    const std::lock_guard lock(progress->mutex);
    progress->outcome = {CurveOutcome::Kind::kFailed, std::nullopt,
                         std::string("calibration failed: no thread to measure on: ") + failure.what()};
    progress->finished = true;
  }
  UpdateEnabled();
  poll_->start();
}

void CalibratedSpeedOption::PollCalibration() {
  if (!progress_) return;
  if (!progress_->finished) {
    double done = 0;
    {
      const std::lock_guard lock(progress_->mutex);
      done = progress_->done;
    }
    if (dialog_) dialog_->Show(done);
    return;
  }
  poll_->stop();
  // The thread has nothing left to do after setting `finished`, so this hardly blocks. It must
  // precede UpdateEnabled() below, which would otherwise still see a calibration and keep the item
  // disabled.
  if (worker_.joinable()) worker_.join();
  CurveOutcome outcome;
  {
    const std::lock_guard lock(progress_->mutex);
    outcome = std::move(progress_->outcome);
  }
  progress_.reset();
  // The pointer is a QPointer, so it is null if the dialog was already destroyed, for instance
  // along with its parent window.
  if (dialog_) {
    // Not close(): the dialog refuses that, as a cancel.
    dialog_->hide();
    dialog_->deleteLater();
  }
  UpdateEnabled();
  CalibrationEnded(outcome);
}

void CalibratedSpeedOption::CalibrationEnded(const CurveOutcome& outcome) {
  const bool got_curves = (outcome.kind == CurveOutcome::Kind::kFromCache ||
                           outcome.kind == CurveOutcome::Kind::kMeasured) &&
                          outcome.curves.has_value();
  if (got_curves) {
    // A cache that could not be read or written: the curves still hold.
    if (!outcome.message.empty()) std::fprintf(stderr, "tardix: %s\n", outcome.message.c_str());
    curves_ = outcome.curves;
    Apply(*curves_);
    if (save_when_done_) Save(true);
    return;
  }
  // Cancelled or failed: off, as before, and nothing saved.
  parts_.item->setChecked(false);
  // No message, since the user asked for this end.
  if (outcome.kind == CurveOutcome::Kind::kCancelled) return;
  // The source's message says what failed ("calibration failed: ...").
  const std::string reason = outcome.message.empty() ? std::string("calibration failed") : outcome.message;
  std::fprintf(stderr, "tardix: %s\n", reason.c_str());
  QString text = QString::fromStdString(reason);
  // Only the box gets the capital: "calibration failed" reads "Calibration failed" there and stays
  // in lower case on standard error.
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  Tell(text);
}

void CalibratedSpeedOption::Save(bool on) {
  if (parts_.settings.path.empty()) return;
  const std::optional<std::string> problem =
      SaveCalibratedSpeed(parts_.settings.path, parts_.settings.folder, on, platform::SystemFileOps());
  // A failed save is only reported; the mode just chosen stays in force for this run.
  if (problem) std::fprintf(stderr, "tardix: %s\n", problem->c_str());
}

void CalibratedSpeedOption::Tell(const QString& message) {
  // One message at a time: a new one replaces the one still open. The box deletes itself on
  // closing, which the QPointer notices.
  if (message_) message_->close();
  message_ = new QMessageBox(QMessageBox::Information, QString::fromLatin1(kApplicationTitle), ErrorBoxText(message),
                             QMessageBox::Ok, parts_.window);
  message_->setObjectName(QStringLiteral("CalibratedSpeedMessage"));
  message_->setAttribute(Qt::WA_DeleteOnClose);
  message_->open();
}

}  // namespace tardix
