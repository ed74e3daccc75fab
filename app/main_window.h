// The main window `TForm1`. It composes three parts, each owning its
// controls: the throttle controls (upper part), the Launchbox (lower part,
// shown by Down and hidden by Up) and the launcher that runs the Launchbox's
// entries under load. The parts meet only here: the window passes what one
// part's signal means to the other, and shows the launcher the throttle
// controls through LaunchDisplay. The window owns the processor
// identification and the load generator. Everything here runs on the GUI
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QMainWindow>

#include "app/calibrated_speed_option.h"
#include "desktop_control/shortcut_controller.h"
#include "launchbox/launch_list_place.h"
#include "launchbox/widgets/launch_display.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace tardix {

class ApplicationLauncher;
class CpuIdSources;
class DesktopControls;
class LaunchboxControls;
class TAboutBox;
class TCPUID;
class TKillThread;
class ThrottleControls;

// What the main window takes from its surroundings. The program uses the
// defaults; tests give fakes so that a window opens at once.
struct MainWindowSetup {
  // Where the processor facts come from; null means this machine (about
  // one second of clock measurement).
  CpuIdSources* cpu_sources = nullptr;
  // Whether FormCreate asks for realtime scheduling.
  bool raise_priorities = true;
  // Where the launch list file is kept.
  LaunchListPlace launch_list = CurrentFolderLaunchListPlace();
  // Where the calibrated mode's curves come from; empty means this
  // machine's (ObtainSlowdownCurves: the cache, else a calibration).
  CurveObtainer obtain_curves;
  // Where Options > Calibrated Speed is kept (the program: ProcessSettingsPlace);
  // none by default, so that a window in a test neither reads nor writes
  // the user's settings.
  SettingsPlace settings;
  // A processor identified beforehand (its clock measured while the start
  // waited for the session bus); when set, cpu_sources is not used.
  std::shared_ptr<TCPUID> identified_processor = nullptr;
};

class TForm1 : public QMainWindow, private LaunchDisplay, private ControlledThrottle {
  Q_OBJECT

 public:
  explicit TForm1(const MainWindowSetup& setup = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // The window's parts.
  ThrottleControls* Throttle = nullptr;
  LaunchboxControls* Launchbox = nullptr;

  // The window's own controls, under their first design's names.
  QPushButton* Down = nullptr;   // shows the Launchbox (an arrow down)
  QPushButton* Up = nullptr;     // hides the Launchbox (an arrow up), in Down's place
  QMenu* Options = nullptr;      // the menu bar's first menu
  QAction* CalibratedSpeed = nullptr;  // Options > Calibrated Speed, checkable
  QMenu* Help = nullptr;         // the menu bar's last menu
  QAction* About1 = nullptr;     // Help > About: the About box
  // The menu bar's right corner: the mode, at a glance. Empty with the
  // factor's own load; "Calibrated Speed", and whether the track bar asks
  // past this machine's limit, with Options > Calibrated Speed on. The
  // window's own texts (Label5, the tool tips) stay as they are.
  QLabel* ModeIndicator = nullptr;
  // The processor identification: description and measured clock.
  std::shared_ptr<TCPUID> CPUID1;

  // The load generator, created paused by FormCreate.
  TKillThread* LoadGenerator() const { return load_generator_.get(); }
  // Puts `generator` (paused) in place of the load generator, for the
  // throttle controls and the launcher alike. Not during a launch.
  void UseLoadGenerator(std::unique_ptr<TKillThread> generator);

  // Creates the dialogs the program keeps for its whole run: the About box,
  // then the properties dialog. A window without them (as in tests) makes
  // each when it is first needed.
  void CreateDialogs();

  // Start-up, after the controls are built: scheduling, the load generator,
  // the processor labels, the factor's display and the launch list.
  void FormCreate();
  // Closing by any means: shuts the load generator down and ends the
  // process with exit code 0.
  [[noreturn]] void FormClose();
  // The window repaints: the gauge follows the track bar.
  void FormPaint();
  void DownClick();   // shows the Launchbox
  void UpClick();     // hides the Launchbox
  void About1Click(); // the About box, modal
  // Launches the Launchbox's selected entry (Launch, a double-click on the
  // list, the focus entering the list).
  void LaunchClick();

  // The global shortcuts and their notifications, for the program (tests
  // of the window alone go without): prints on standard error which
  // shortcuts could not be had.
  void StartDesktopControls();
  // The control from outside the window; the program's after
  // StartDesktopControls, made without shortcuts when first asked for.
  DesktopControls& Desktop();

  // The calibrated mode behind Options > Calibrated Speed.
  CalibratedSpeedOption& SpeedOption() { return *speed_option_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void SetTabOrder();
  void SetClientHeight(int height);
  // ModeIndicator for the mode and the track bar's position.
  void ShowMode();
  void ConnectParts();

  // What a launch shows, through the throttle controls.
  void ShowRunningState() override;
  void ShowStoppedState() override;
  int32_t ShownFactor() const override;
  int32_t ShowLaunchFactor(int32_t factor) override;
  void ShowRestoredFactor(int32_t factor) override;
  // Before each Start of the load: asks again for the load's scheduling if
  // it was taken back, and prints the notice when that fails.
  void KeepLoadScheduling() override;

  // What the global shortcuts drive: the throttle controls, or the running
  // launch's load.
  ControlState State() const override;
  int32_t Factor() const override;
  void PressStartStop() override;
  bool PauseLaunch() override;
  bool ResumeLaunch() override;
  bool ApplyFactor(int32_t factor) override;

  QWidget* client_ = nullptr;
  MainWindowSetup setup_;
  TAboutBox* about_box_ = nullptr;
  std::unique_ptr<TKillThread> load_generator_;
  // Declared after the load generator, so that it is destroyed first: its latest
  // waiter is joined while the generator still exists.
  std::unique_ptr<ApplicationLauncher> launcher_;
  std::unique_ptr<DesktopControls> desktop_controls_;
  // What start-up's scheduling fell short of realtime, for the desktop;
  // empty when the load got realtime.
  std::string scheduling_shortfall_;
  // The load's scheduling as FormCreate or the latest Keep described it.
  std::string scheduling_summary_;
  // The nice level launched programs start at, which calibration's probe takes.
  int started_programs_nice_ = 0;
  // Declared after the load generator and the launcher, so that it is
  // destroyed first: a calibration still running is cancelled and its
  // thread joined while the generator exists.
  std::unique_ptr<CalibratedSpeedOption> speed_option_;
};

}  // namespace tardix
