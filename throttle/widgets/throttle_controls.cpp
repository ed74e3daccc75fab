// The main window's throttle controls: Start/Stop, the track bar, and the
// running, stopped and virtual-speed displays.
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>

#include "app/main_window.h"
#include "launchbox/widgets/list_box.h"
#include "throttle/kill_thread.h"
#include "throttle/speed_text.h"
#include "throttle/widgets/gauge.h"

namespace tardix {

void TForm1::Button1Click() {
  if (!KillerRunning) {
    ShowRunningState();
    KeepLoadSchedulingBeforeStart();
    LoadGenerator->Start();
    Launch->setEnabled(false);
    ListBox1->setEnabled(false);
  } else {
    // A load that could not be halted runs on: the window keeps saying so.
    if (!LoadGenerator->Stop()) return;
    ShowStoppedState();
    Launch->setEnabled(true);
    ListBox1->setEnabled(true);
  }
}

void TForm1::TrackBar1Change() {
  // During a user's move the slider position already holds the new place
  // while its value has yet to follow.
  const int position = TrackBar1->sliderPosition();
  LoadGenerator->Factor.store(position, std::memory_order_relaxed);
  Gauge1->SetProgress(position);
  ShowVirtualSpeed(position);
}

void TForm1::FormPaint() { Gauge1->SetProgress(TrackBar1->sliderPosition()); }

void TForm1::ShowRunningState() {
  Button1->setText(QStringLiteral("Stop!!!"));
  setWindowTitle(QStringLiteral("Tardix!!! - Running"));
  KillerRunning = true;
}

void TForm1::ShowStoppedState() {
  KillerRunning = false;
  Button1->setText(QStringLiteral("Start!!!"));
  setWindowTitle(QStringLiteral("Tardix!!!"));
}

void TForm1::ShowVirtualSpeed(int32_t position) {
  const std::string separator = QLocale().decimalPoint().toStdString();
  const double virtual_mhz = VirtualSpeedMhz(RealSpeedMhz, position);
  Label5->setText(QString::fromStdString(FormatSpeed("Virtual CPU speed: %f Mhz", virtual_mhz, separator)));
  Label5->adjustSize();
}

}  // namespace tardix
