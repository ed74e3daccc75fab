// The main window `TForm1`: throttle controls, processor labels and the
// Launchbox. Its handlers live beside the subsystem they belong to:
//   app/main_window.cpp               layout, FormCreate, FormClose, Down/Up
//   throttle/widgets/throttle_controls.cpp   Button1Click, TrackBar1Change,
//                                     Show*State, ShowVirtualSpeed, FormPaint
//   launchbox/widgets/launch_list_handlers.cpp  Load/SaveLaunchList, Remove,
//                                     Add, Properties
//   launchbox/widgets/launch_handlers.cpp       LaunchClick and its closing step
// Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include <QMainWindow>

#include "launchbox/launch_list.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;

namespace tardix {

class TCPUID;
class CpuIdSources;
class TKillThread;
class TGauge;
class TListBox;
class TOpenDialog;
class TPanel;

// Program-wide state of the main window's unit.
extern bool KillerRunning;    // true while the load runs (button or launch)
extern double RealSpeedMhz;   // the processor's clock in MHz, 0 until known

// What the main window takes from its surroundings. The program uses the
// defaults; tests give fakes so that a window opens at once.
struct MainWindowSetup {
  // Where the processor facts come from; null means this machine (about
  // one second of clock measurement).
  CpuIdSources* cpu_sources = nullptr;
  // Whether FormCreate asks for realtime scheduling.
  bool raise_priorities = true;
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(const MainWindowSetup& setup = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, addressed by name from every subsystem's handlers.
  TPanel* panel1 = nullptr;
  QLabel* Label1 = nullptr;
  TGauge* Gauge1 = nullptr;
  TPanel* Panel2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QPushButton* Button1 = nullptr;
  TPanel* Panel3 = nullptr;
  QSlider* TrackBar1 = nullptr;
  TListBox* ListBox1 = nullptr;
  QPushButton* Add = nullptr;
  QPushButton* Remove = nullptr;
  QPushButton* Launch = nullptr;
  QPushButton* Down = nullptr;
  QPushButton* Up = nullptr;
  QPushButton* Propertybutton = nullptr;
  QMenu* Help = nullptr;
  QAction* About1 = nullptr;
  std::unique_ptr<TCPUID> CPUID1;
  TOpenDialog* OpenDialog1 = nullptr;

  // The load generator, created paused by FormCreate.
  std::unique_ptr<TKillThread> LoadGenerator;
  // The launch list: names (shown by ListBox1), paths and factor texts.
  LaunchList Launches;

  // Start-up and shutdown (app/main_window.cpp).
  void FormCreate();
  [[noreturn]] void FormClose();
  void DownClick();
  void UpClick();
  void About1Click();

  // Throttle controls (throttle/widgets/throttle_controls.cpp).
  void Button1Click();
  void TrackBar1Change();
  void FormPaint();
  void ShowRunningState();
  void ShowStoppedState();
  void ShowVirtualSpeed(int32_t position);

  // Launch list (launchbox/widgets/launch_list_handlers.cpp).
  void LoadLaunchList();
  void SaveLaunchList();
  void RemoveClick();
  void AddClick();
  void PropertybuttonClick();
  // Index of the selected entry of ListBox1, -1 when none is selected.
  int SelectedIndex() const;

  // Launching (launchbox/widgets/launch_handlers.cpp).
  void LaunchClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void SetTabOrder();
  void SetClientHeight(int height);
  void ConnectHandlers();

  QWidget* client_ = nullptr;
  MainWindowSetup setup_;

  // Scheduling (app/main_window.cpp). Before each Start of the load: asks
  // again for the load's scheduling if it was taken back, and prints the
  // notice when that fails.
  void KeepLoadSchedulingBeforeStart();
  // FormCreate got no raised scheduling: launched programs start at nice 19.
  bool launch_at_lowest_priority_ = false;

  // Launching (launchbox/widgets/launch_handlers.cpp).
  // The closing step of a launch, on the GUI thread.
  void LaunchClosingStep(int32_t saved_factor);
  // The waiter's view of LoadGenerator and of the system's processes,
  // made at the first launch.
  std::shared_ptr<class LaunchLoad> launch_load_;
  std::shared_ptr<class LaunchProcesses> launch_processes_;
  // The control that had the input focus when the window was disabled for a
  // launch; the closing step gives it the focus back. The window's
  // controls live as long as the window.
  QWidget* focus_before_launch_ = nullptr;
  // The latest waiter. Declared last, so it is released (joined) first
  // when the window is destroyed, while what it uses still exists.
  std::shared_ptr<class waitforapplication> latest_waiter_;
};

extern TForm1* Form1;

}  // namespace tardix
