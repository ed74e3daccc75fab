// The main window's throttle controls: the slow-down gauge, the processor
// and speed labels, the Start/Stop button and the track bar that sets the
// slow-down factor. They drive the load generator the main window hands
// them; the window around them learns of their doings through signals.
// Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QObject>

#include "speed_calibration/slowdown_curve.h"

class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace tardix {

class TGauge;
class TKillThread;
class TPanel;

class ThrottleControls : public QObject {
  Q_OBJECT

 public:
  // Builds the controls into `client`, the main window's client area, at
  // their places in its upper part.
  explicit ThrottleControls(QWidget* client);

  // The load generator the controls start, stop and tune, set before any
  // handler runs; it outlives the controls. `launch_start_awaited`, when
  // given, says whether a launch has been clicked whose waiter has yet to
  // start the load.
  void AttachLoad(TKillThread& load, std::function<bool()> launch_start_awaited = {});

  // The controls keep their first design's names, which the tests and the
  // accessibility tree use.
  TPanel* panel1 = nullptr;     // the left panel: the slow-down gauge
  QLabel* Label1 = nullptr;     // "Slow down factor " above the gauge
  TGauge* Gauge1 = nullptr;     // the slow-down factor as a percentage
  TPanel* Panel2 = nullptr;     // the right panel: processor, speeds, Start/Stop
  QLabel* Label3 = nullptr;     // the processor: "CPU to Kill : …"
  QLabel* Label4 = nullptr;     // the measured speed: "Real CPU speed: … Mhz"
  QLabel* Label5 = nullptr;     // what the factor leaves: "Virtual CPU speed: … Mhz"
  QPushButton* Button1 = nullptr;  // Start/Stop: "Start!!!" or "Stop!!!"
  TPanel* Panel3 = nullptr;     // the lower panel: the track bar
  QSlider* TrackBar1 = nullptr;    // the slow-down factor, 0 to 98

  // True while the load runs, whether Button1 or a launch started it, and
  // from a launch's click until its waiter starts the load. Read from the
  // load generator and the launch, never kept beside them: after a Stop the
  // system refused it stays true, as the load runs on.
  bool KillerRunning() const;
  // The processor's clock in MHz, 0 until ShowProcessor.
  double RealSpeedMhz = 0.0;

  // Shows the processor's description and measured clock (Label3, Label4)
  // and keeps the clock as RealSpeedMhz.
  void ShowProcessor(const std::string& description, double speed_mhz);

  // Button1's click: starts the load when stopped, stops it when running.
  void Button1Click();
  // The user moved the track bar: the factor goes to the load, the gauge
  // and the virtual speed.
  void TrackBar1Change();
  // The gauge follows the track bar again (the window's repaint).
  void RepaintGauge();
  // Button1's text and the caption for a running or stopped load. They only
  // show: whether the load runs is the generator's to say (KillerRunning).
  void ShowRunningState();
  void ShowStoppedState();
  // Label5 for the track bar at `position`.
  void ShowVirtualSpeed(int32_t position);

  // Calibrated mode. With a curve (this machine's, for a program of one
  // thread), Label5 shows the speed the calibrated load aims at for each
  // position, held to the machine's limit (CalibratedVirtualSpeedMhz), in
  // the same words and with the same tool tip; with none, the factor's own
  // speed as always. Label5 follows at once. Only what is shown: the load's mode is
  // the generator's (TKillThread::UseCalibratedDuties).
  void UseCalibratedCurve(std::optional<SlowdownCurve> curve);
  bool Calibrated() const { return calibrated_curve_.has_value(); }
  // The speed Label5 shows for `position`, in MHz, in either mode.
  double ShownSpeedMhz(int32_t position) const;

  // The factor the track bar stands at.
  int32_t Position() const;
  // A launch's factor: the track bar goes to `factor` (kept within its
  // range, running no handler), and the gauge and Label5 show where it
  // stands. Returns that.
  int32_t ShowFactor(int32_t factor);
  // The end of a launch: the track bar goes back to `factor` and Label5
  // shows it; the gauge follows at the next repaint.
  void RestoreFactor(int32_t factor);

 signals:
  // The main window's caption for the state just shown.
  void TitleChanged(const QString& title);
  // Button1 is about to start the load.
  void LoadStarting();
  // Button1 (clicked, or pressed by the Start/Stop shortcut) switched the
  // load on (true) or off (false).
  void LoadSwitched(bool running);

 private:
  TKillThread* load_ = nullptr;
  std::function<bool()> launch_start_awaited_;
  std::optional<SlowdownCurve> calibrated_curve_;
};

}  // namespace tardix
