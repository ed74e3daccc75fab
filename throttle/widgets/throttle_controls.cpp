// The throttle controls' layout, Start/Stop, the track bar, and the running,
// stopped and virtual-speed displays.
#include "throttle/widgets/throttle_controls.h"

#include <utility>

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>

#include "throttle/factor.h"
#include "throttle/kill_thread.h"
#include "throttle/speed_text.h"
#include "widget_kit/gauge.h"
#include "widget_kit/panel.h"
#include "widget_kit/pictures.h"
#include "widget_kit/placement.h"
#include "widget_kit/window_font.h"

namespace tardix {

ThrottleControls::ThrottleControls(QWidget* client) : QObject(client) {
  panel1 = Place(new TPanel(client), "panel1", 0, 0, 129, 81);
  Label1 = Place(new QLabel(QStringLiteral("Slow down factor "), panel1), "Label1", 16, 16, 104, 16);
  Label1->setFont(WindowFont(13));
  Gauge1 = Place(new TGauge(panel1), "Gauge1", 16, 40, 97, 25);
  Gauge1->setToolTip(QStringLiteral("This is the % of slow down"));

  Panel2 = Place(new TPanel(client), "Panel2", 136, 8, 385, 73);
  Label3 = PlaceAutoSized(new QLabel(Panel2), "Label3", 8, 11);
  Label3->setFont(WindowFont(13));
  Label3->setToolTip(QStringLiteral("Your CPU !"));
  Label4 = PlaceAutoSized(new QLabel(Panel2), "Label4", 8, 32);
  Label4->setToolTip(QStringLiteral("Mhz of your cpu"));
  Label5 = PlaceAutoSized(new QLabel(Panel2), "Label5", 8, 48);
  Label5->setToolTip(QStringLiteral("Remaining Mhz "));
  Button1 = Place(new QPushButton(QStringLiteral("Start!!!"), Panel2), "Button1", 304, 24, 65, 25);
  Button1->setIcon(ButtonIcon(kChipPicture));
  Button1->setIconSize(QSize(16, 16));
  Button1->setToolTip(QStringLiteral("Press this to start/stop Tardix"));
  // A focused button takes Enter as well as Space, as desktop users expect;
  // outside dialogs Qt's buttons take only Space unless told.
  Button1->setAutoDefault(true);

  Panel3 = Place(new TPanel(client), "Panel3", 0, 88, 481, 65);
  TrackBar1 = Place(new QSlider(Qt::Horizontal, Panel3), "TrackBar1", 8, 8, 465, 33);
  TrackBar1->setRange(kMinimumFactor, kMaximumFactor);
  TrackBar1->setValue(0);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setTickInterval(1);
  TrackBar1->setSingleStep(1);
  TrackBar1->setPageStep(2);
  TrackBar1->setToolTip(QStringLiteral("Use the trackbar to select the slow down factor"));

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Every user move of the thumb (key, click on the bar, drag step) is an
  // action; positions set by the program are not.
  connect(TrackBar1, &QSlider::actionTriggered, this, [this] { TrackBar1Change(); });
}

void ThrottleControls::ShowProcessor(const std::string& description, double speed_mhz) {
  Label3->setText(QStringLiteral("CPU to Kill : ") + QString::fromStdString(description));
  Label3->adjustSize();
  RealSpeedMhz = speed_mhz;
  const std::string separator = QLocale().decimalPoint().toStdString();
  Label4->setText(QString::fromStdString(FormatSpeed("Real CPU speed: %f Mhz", RealSpeedMhz, separator)));
  Label4->adjustSize();
}

void ThrottleControls::AttachLoad(TKillThread& load, std::function<bool()> launch_start_awaited) {
  load_ = &load;
  launch_start_awaited_ = std::move(launch_start_awaited);
}

bool ThrottleControls::KillerRunning() const {
  if (load_ == nullptr) return false;
  // The launch first: its waiter starts the load under the launch's lock,
  // so once the start is no longer awaited the generator already runs.
  // Asked the other way round, a start falling between the two reads
  // would be missed.
  if (launch_start_awaited_ && launch_start_awaited_()) return true;
  return !load_->Suspended();
}

void ThrottleControls::Button1Click() {
  if (!KillerRunning()) {
    ShowRunningState();
    emit LoadStarting();
    load_->Start();
    emit LoadSwitched(true);
  } else {
    // A load that could not be halted runs on: the window keeps saying so.
    if (!load_->Stop()) return;
    ShowStoppedState();
    emit LoadSwitched(false);
  }
}

void ThrottleControls::TrackBar1Change() {
  // During a user's move the slider position already holds the new place
  // while its value has yet to follow.
  const int position = TrackBar1->sliderPosition();
  load_->SetFactor(position);
  Gauge1->SetProgress(position);
  ShowVirtualSpeed(position);
}

void ThrottleControls::RepaintGauge() { Gauge1->SetProgress(TrackBar1->sliderPosition()); }

int32_t ThrottleControls::Position() const { return TrackBar1->value(); }

int32_t ThrottleControls::ShowFactor(int32_t factor) {
  TrackBar1->setValue(factor);  // clamps to 0 .. 98 and runs no handler
  const int32_t shown = TrackBar1->value();
  Gauge1->SetProgress(shown);
  ShowVirtualSpeed(shown);
  return shown;
}

void ThrottleControls::RestoreFactor(int32_t factor) {
  TrackBar1->setValue(factor);
  ShowVirtualSpeed(factor);
}

void ThrottleControls::ShowRunningState() {
  Button1->setText(QStringLiteral("Stop!!!"));
  emit TitleChanged(QStringLiteral("Tardix!!! - Running"));
}

void ThrottleControls::ShowStoppedState() {
  Button1->setText(QStringLiteral("Start!!!"));
  emit TitleChanged(QStringLiteral("Tardix!!!"));
}

double ThrottleControls::ShownSpeedMhz(int32_t position) const {
  if (calibrated_curve_) return CalibratedVirtualSpeedMhz(RealSpeedMhz, *calibrated_curve_, position);
  return VirtualSpeedMhz(RealSpeedMhz, position);
}

void ThrottleControls::UseCalibratedCurve(std::optional<SlowdownCurve> curve) {
  calibrated_curve_ = std::move(curve);
  ShowVirtualSpeed(TrackBar1->sliderPosition());
}

void ThrottleControls::ShowVirtualSpeed(int32_t position) {
  const std::string separator = QLocale().decimalPoint().toStdString();
  const double virtual_mhz = ShownSpeedMhz(position);
  Label5->setText(QString::fromStdString(FormatSpeed("Virtual CPU speed: %f Mhz", virtual_mhz, separator)));
  Label5->adjustSize();
}

}  // namespace tardix
