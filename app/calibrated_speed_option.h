// The window's "Calibrated Speed" option: the checkable item of the
// Options menu, remembered in settings.ini. Switched on, it obtains this
// machine's slow-down curves (from the cache, or by calibrating on a
// thread of its own behind a progress dialog that can cancel), then puts
// the load, the speed label and the desktop's texts in calibrated mode;
// switched off, everything is as without the option. GUI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QObject>
#include <QPointer>

#include "desktop_control/state_text.h"
#include "speed_calibration/curve_source.h"

class QAction;
class QMessageBox;
class QTimer;
class QWidget;

namespace tardix {

class CalibrationProgressDialog;
class TKillThread;
class ThrottleControls;

// Where the curves come from: ObtainSlowdownCurves in the program, a fake
// machine in tests. Called on the option's own thread with the load
// stopped; blocking.
using CurveObtainer = std::function<CurveOutcome(TKillThread&, const CurveRequest&, CalibrationProgress&)>;

// The settings file and the folder a save creates first.
struct SettingsPlace {
  std::string path;    // empty: no configuration folder, nothing kept
  std::string folder;
};

// <config>/tardix/settings.ini, <config> as for tardix.ini
// (launchbox/launch_list_place.h's ConfigHome): $XDG_CONFIG_HOME when it
// is an absolute path, else ~/.config.
SettingsPlace ProcessSettingsPlace();

class CalibratedSpeedOption : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    QWidget* window = nullptr;     // over which the dialogs open
    QAction* item = nullptr;       // checkable, off
    ThrottleControls* throttle = nullptr;
    std::function<TKillThread&()> load;
    // A launch has been clicked and has not ended yet.
    std::function<bool()> launch_in_progress;
    // The scheduling the load obtained, one line (the curves' cache key).
    std::function<std::string()> scheduling;
    // The nice level launched programs start at (LoadScheduling).
    std::function<int()> started_programs_nice;
    CurveObtainer obtain;
    SettingsPlace settings;
  };

  explicit CalibratedSpeedOption(Parts parts, QObject* parent = nullptr);
  // Cancels a calibration still running and waits for its thread.
  ~CalibratedSpeedOption() override;

  // Start-up: the choice settings.ini keeps. On, the item is checked and
  // the mode is switched on as by the user (a calibration the first time);
  // an unreadable file leaves it off with a line on standard error.
  void Restore();

  // Whether a calibration is running: the load belongs to it meanwhile,
  // so the window's Start/Stop, shortcuts and launches must wait.
  bool Calibrating() const { return worker_.joinable(); }
  // Whether the load and the texts are in calibrated mode.
  bool On() const;
  // The speed the desktop's texts show for `factor` in either mode.
  ShownSpeed SpeedFor(int32_t factor) const;
  // The curve the load and the speed label follow while the mode is on
  // (one thread's); null while it is off.
  const SlowdownCurve* ShownCurve() const;
  // The item is enabled unless a launch is in progress or a calibration
  // runs (the Options menu calls this each time it opens).
  void UpdateEnabled();
  // The window put a new generator in place: it gets the mode too.
  void LoadReplaced();

 signals:
  // The mode changed (on or off), after the load and Label5 follow it.
  void ModeChanged(bool on);

 private:
  // The thread's side: progress and cancel through atomics, read by a
  // timer on the GUI thread.
  class WorkerProgress;

  void Chosen(bool on);
  void SwitchOn(bool save);
  void SwitchOff(bool save);
  void StartCalibration(bool save);
  void PollCalibration();
  void CalibrationEnded(const CurveOutcome& outcome);
  void Apply(const CalibratedCurves& curves);
  void Save(bool on);
  // A message that does not block: window-modal, closed by the user.
  void Tell(const QString& message);

  Parts parts_;
  std::optional<CalibratedCurves> curves_;
  bool on_ = false;
  // The running calibration.
  std::thread worker_;
  std::shared_ptr<WorkerProgress> progress_;
  bool save_when_done_ = false;
  QPointer<CalibrationProgressDialog> dialog_;
  QTimer* poll_ = nullptr;
  QPointer<QMessageBox> message_;
};

}  // namespace tardix
