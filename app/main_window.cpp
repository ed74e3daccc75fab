// The main window's layout, start-up, Launchbox toggle and shutdown, and
// the links between its parts.
#include "app/main_window.h"

#include <unistd.h>

#include <cstdio>

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "app/about_box.h"
#include "app/calibrated_mode_text.h"
#include "cpu_id/cpu_id.h"
#include "desktop_control/launch_gate.h"
#include "desktop_control/widgets/desktop_controls.h"
#include "launchbox/widgets/application_launcher.h"
#include "launchbox/widgets/launchbox_controls.h"
#include "launchbox/widgets/list_box.h"
#include "platform/scheduling.h"
#include "speed_calibration/curve_source.h"
#include "throttle/kill_thread.h"
#include "throttle/load_scheduling.h"
#include "throttle/widgets/throttle_controls.h"
#include "widget_kit/pictures.h"
#include "widget_kit/placement.h"
#include "widget_kit/window_font.h"

namespace tardix {
namespace {

constexpr int kClientWidth = 522;
constexpr int kLaunchboxHiddenHeight = 154;
constexpr int kLaunchboxShownHeight = 282;

}  // namespace

TForm1::TForm1(const MainWindowSetup& setup, QWidget* parent) : QMainWindow(parent), setup_(setup) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Tardix!!!"));
  setWindowIcon(ProgramIcon());
  setFont(WindowFont(11));

  BuildControls();
  BuildMenu();
  // Identifying the processor measures its clock for about a second, at the
  // priority the program was started with: FormCreate raises it later.
  if (setup_.identified_processor != nullptr) {
    CPUID1 = setup_.identified_processor;
  } else {
    CPUID1 = setup_.cpu_sources != nullptr ? std::make_shared<TCPUID>(*setup_.cpu_sources) : std::make_shared<TCPUID>();
  }
  SetTabOrder();
  ConnectParts();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  client_->installEventFilter(this);
  setCentralWidget(client_);
  // The window takes exactly the menu bar plus the client area, and the
  // user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  client_->setFixedSize(kClientWidth, kLaunchboxHiddenHeight);

  Throttle = new ThrottleControls(client_);
  Launchbox = new LaunchboxControls(client_);
  LaunchDisplay& display = *this;
  launcher_ = std::make_unique<ApplicationLauncher>(*this, display, *Launchbox);

  Down = Place(new QPushButton(client_), "Down", 488, 88, 33, 65);
  Down->setIcon(ButtonIcon(kArrowDownPicture, kArrowDownDisabledPicture));
  Down->setIconSize(QSize(16, 24));
  Down->setToolTip(QStringLiteral("Show Launchbox"));
  Up = Place(new QPushButton(client_), "Up", 488, 88, 33, 65);
  Up->setIcon(ButtonIcon(kArrowUpPicture, kArrowUpDisabledPicture));
  Up->setIconSize(QSize(16, 24));
  Up->setToolTip(QStringLiteral("Hide Launchbox"));
  Up->setVisible(false);
  Up->setEnabled(false);
  // A focused button takes Enter as well as Space, as desktop users expect.
  for (QPushButton* button : {Down, Up}) button->setAutoDefault(true);
}

void TForm1::BuildMenu() {
  menuBar()->setObjectName(QStringLiteral("Menu"));
  Options = menuBar()->addMenu(QStringLiteral("Options"));
  Options->setObjectName(QStringLiteral("Options"));
  CalibratedSpeed = Options->addAction(QStringLiteral("Calibrated Speed"));
  CalibratedSpeed->setToolTip(QStringLiteral("The virtual speed is what a program gets: measured once on this machine"));
  CalibratedSpeedOption::Parts parts;
  parts.window = this;
  parts.item = CalibratedSpeed;
  parts.throttle = Throttle;
  parts.load = [this]() -> TKillThread& { return *load_generator_; };
  parts.launch_in_progress = [this] {
    const LaunchGate* gate = launcher_->Gate();
    return launcher_->LoadStartAwaited() || (gate != nullptr && gate->Phase() != LaunchPhase::None);
  };
  parts.scheduling = [this] { return scheduling_summary_; };
  parts.started_programs_nice = [this] { return started_programs_nice_; };
  parts.obtain = setup_.obtain_curves ? setup_.obtain_curves : CurveObtainer(ObtainSlowdownCurves);
  parts.settings = setup_.settings;
  speed_option_ = std::make_unique<CalibratedSpeedOption>(std::move(parts));
  Help = menuBar()->addMenu(QStringLiteral("Help"));
  Help->setObjectName(QStringLiteral("Help"));
  About1 = Help->addAction(QStringLiteral("About"));
  About1->setObjectName(QStringLiteral("About1"));
  // There from the start, empty, and as wide as its longest text, so that
  // the menu bar, which places its corner once, keeps its layout and height
  // whatever it says.
  ModeIndicator = new QLabel;
  ModeIndicator->setObjectName(QStringLiteral("ModeIndicator"));
  ModeIndicator->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ModeIndicator->setContentsMargins(0, 0, 6, 0);
  // The menu bar sizes its corner by the corner's size hint, which a
  // layout takes from the label's fixed width, set once the label has the
  // window's font.
  auto* corner = new QWidget(menuBar());
  auto* corner_layout = new QHBoxLayout(corner);
  corner_layout->setContentsMargins(0, 0, 0, 0);
  corner_layout->addWidget(ModeIndicator);
  // Past a limit of two digits and one decimal: the widest text it has.
  const SlowdownCurve widest{{}, 49.9, {}};
  const QString longest = QString::fromStdString(DescribeCalibratedMode(&widest, 98, ".").text);
  ModeIndicator->setFixedWidth(ModeIndicator->fontMetrics().horizontalAdvance(longest) + 12);
  menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
}

void TForm1::SetTabOrder() {
  // The window's tab order: panel1 (nothing to focus), Panel2 (Button1),
  // Up, Add, Remove, Propertybutton, Launch, ListBox1, Panel3 (TrackBar1),
  // Down. Hidden or disabled controls are passed over.
  QWidget* const order[] = {Throttle->Button1,         Up, Launchbox->Add, Launchbox->Remove,
                            Launchbox->Propertybutton, Launchbox->Launch, Launchbox->ListBox1,
                            Throttle->TrackBar1,       Down};
  for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  Throttle->Button1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ConnectParts() {
  connect(Down, &QPushButton::clicked, this, [this] { DownClick(); });
  connect(Up, &QPushButton::clicked, this, [this] { UpClick(); });
  connect(About1, &QAction::triggered, this, [this] { About1Click(); });
  connect(Throttle, &ThrottleControls::TitleChanged, this, &QWidget::setWindowTitle);
  connect(Throttle, &ThrottleControls::LoadStarting, this, [this] { KeepLoadScheduling(); });
  // No launch while the load that Start!!! started runs.
  connect(Throttle, &ThrottleControls::LoadSwitched, Launchbox,
          [this](bool running) { Launchbox->SetLaunchingEnabled(!running); });
  connect(Launchbox, &LaunchboxControls::LaunchRequested, this, [this] { LaunchClick(); });
  connect(Options, &QMenu::aboutToShow, speed_option_.get(), [this] { speed_option_->UpdateEnabled(); });
  connect(speed_option_.get(), &CalibratedSpeedOption::ModeChanged, this, [this] {
    ShowMode();
    if (desktop_controls_) desktop_controls_->Refresh();
  });
  // Every position the track bar shows, whoever moved it: the user, a
  // shortcut, a launch and its end.
  connect(Throttle->TrackBar1, &QSlider::valueChanged, this, [this] { ShowMode(); });
}

void TForm1::CreateDialogs() {
  about_box_ = new TAboutBox(this);
  Launchbox->UseProperties(new TProperties(this));
}

void TForm1::SetClientHeight(int height) { client_->setFixedSize(kClientWidth, height); }

void TForm1::ShowMode() {
  const CalibratedModeText mode = DescribeCalibratedMode(speed_option_->ShownCurve(), Throttle->Position(),
                                                         QLocale().decimalPoint().toStdString());
  ModeIndicator->setText(QString::fromStdString(mode.text));
  ModeIndicator->setToolTip(QString::fromStdString(mode.tip));
}

void TForm1::FormCreate() {
  SetClientHeight(kLaunchboxHiddenHeight);
  Launchbox->Launches.Clear();
  UseLoadGenerator(std::make_unique<TKillThread>());
  if (setup_.raise_priorities) {
    // The load threads exist (paused): the scheduling service is asked for
    // them by id from this thread.
    // This thread, the window's, gets its level inside.
    const LoadScheduling scheduling = ObtainLoadScheduling(*load_generator_, ControlProgram::Window);
    if (!scheduling.notice.empty()) std::fprintf(stderr, "%s\n", scheduling.notice.c_str());
    scheduling_shortfall_ = scheduling.shortfall;
    scheduling_summary_ = scheduling.summary;
    started_programs_nice_ = scheduling.StartedProgramsNice();
    launcher_->LaunchAtLowestPriority(scheduling.launch_at_lowest_priority);
  }
  Throttle->ShowProcessor(CPUID1->ProcessorDescription(), CPUID1->ProcessorSpeed());
  Throttle->TrackBar1Change();
  Launchbox->UseListPlace(setup_.launch_list);
  Launchbox->LoadLaunchList();
  // The remembered mode once the window is up: a first calibration shows
  // its progress over it.
  QTimer::singleShot(0, speed_option_.get(), [this] { speed_option_->Restore(); });
}

void TForm1::UseLoadGenerator(std::unique_ptr<TKillThread> generator) {
  load_generator_ = std::move(generator);
  Throttle->AttachLoad(*load_generator_, [this] { return launcher_->LoadStartAwaited(); });
  launcher_->AttachLoad(*load_generator_);
  speed_option_->LoadReplaced();
}

void TForm1::KeepLoadScheduling() {
  if (!setup_.raise_priorities) return;
  const LoadScheduling scheduling = tardix::KeepLoadScheduling(*load_generator_);
  if (!scheduling.notice.empty()) std::fprintf(stderr, "%s\n", scheduling.notice.c_str());
  scheduling_summary_ = scheduling.summary;
  started_programs_nice_ = scheduling.StartedProgramsNice();
  // A Start that ends with the load at normal priority starts launches at
  // nice 19 from then on, and one that gets the levels back ends that.
  launcher_->LaunchAtLowestPriority(scheduling.launch_at_lowest_priority);
}

void TForm1::DownClick() {
  Down->setVisible(false);
  Down->setEnabled(false);
  Up->setVisible(true);
  Up->setEnabled(true);
  SetClientHeight(kLaunchboxShownHeight);
}

void TForm1::UpClick() {
  Up->setEnabled(false);
  Up->setVisible(false);
  Down->setEnabled(true);
  Down->setVisible(true);
  SetClientHeight(kLaunchboxHiddenHeight);
}

void TForm1::About1Click() {
  if (about_box_ == nullptr) about_box_ = new TAboutBox(this);
  about_box_->exec();
}

void TForm1::LaunchClick() {
  // The load is the calibration's until it ends.
  if (speed_option_->Calibrating()) return;
  launcher_->LaunchClick();
}

void TForm1::ShowRunningState() { Throttle->ShowRunningState(); }
void TForm1::ShowStoppedState() { Throttle->ShowStoppedState(); }
int32_t TForm1::ShownFactor() const { return Throttle->Position(); }
int32_t TForm1::ShowLaunchFactor(int32_t factor) { return Throttle->ShowFactor(factor); }
void TForm1::ShowRestoredFactor(int32_t factor) { Throttle->RestoreFactor(factor); }

void TForm1::StartDesktopControls() {
  const std::string problems = Desktop().TakeShortcuts();
  if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.c_str());
  Desktop().ShowTrayIcon(*this);
  Desktop().ShowSchedulingShortfall(scheduling_shortfall_);
  // The icon follows every change of state (each shows in the caption) and
  // of the factor, whoever made it; queued, so that it reads the state once
  // the change is complete.
  connect(Throttle, &ThrottleControls::TitleChanged, this, [this] { desktop_controls_->Refresh(); },
          Qt::QueuedConnection);
  connect(Throttle->TrackBar1, &QSlider::valueChanged, this, [this] { desktop_controls_->Refresh(); },
          Qt::QueuedConnection);
}

DesktopControls& TForm1::Desktop() {
  if (!desktop_controls_) {
    ControlledThrottle& throttle = *this;
    desktop_controls_ = std::make_unique<DesktopControls>(throttle, [this] { return Throttle->RealSpeedMhz; });
    desktop_controls_->UseShownSpeed([this](int32_t factor) { return speed_option_->SpeedFor(factor); });
  }
  return *desktop_controls_;
}

ControlState TForm1::State() const { return ControlStateOf(launcher_->Gate(), Throttle->KillerRunning()); }

int32_t TForm1::Factor() const { return Throttle->Position(); }

void TForm1::PressStartStop() {
  if (speed_option_->Calibrating()) return;
  Throttle->Button1Click();
}

bool TForm1::PauseLaunch() {
  LaunchGate* gate = launcher_->Gate();
  if (gate == nullptr || !gate->Pause()) return false;
  // The window shows what the load does; the closing step puts back the
  // stopped state in any case.
  Throttle->ShowStoppedState();
  return true;
}

bool TForm1::ResumeLaunch() {
  LaunchGate* gate = launcher_->Gate();
  if (gate == nullptr) return false;
  KeepLoadScheduling();
  if (!gate->Resume()) return false;
  Throttle->ShowRunningState();
  return true;
}

bool TForm1::ApplyFactor(int32_t factor) {
  // A calibration puts the factor back as it was when it ends.
  if (speed_option_->Calibrating()) return false;
  LaunchGate* gate = launcher_->Gate();
  if (gate != nullptr && gate->Phase() != LaunchPhase::None) {
    // During a launch the load is the waiter's: the factor goes through the
    // gate, which refuses it once the waiter has stopped the load.
    if (!gate->SetRunningFactor(factor)) return false;
    Throttle->ShowFactor(factor);
    return true;
  }
  // As a move of the track bar by the user.
  Throttle->TrackBar1->setValue(factor);
  Throttle->TrackBar1Change();
  return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  event->accept();
  FormClose();
}

void TForm1::FormClose() {
  // A running generator finishes its current cycle while this thread waits
  // (no event loop runs meanwhile, so no queued step of a launch can reach
  // the generator); a stopped one is discarded. Then the process ends at
  // once: nothing is saved, no window is destroyed, and a launched program
  // keeps running.
  if (load_generator_) load_generator_->ShutDown();
  _exit(0);
}

void TForm1::FormPaint() { Throttle->RepaintGauge(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Paint) FormPaint();
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tardix
