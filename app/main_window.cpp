// The main window's layout, start-up, Launchbox toggle and shutdown.
#include "app/main_window.h"

#include <unistd.h>

#include <cstdio>

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>

#include "app/about_box.h"
#include "app/panel.h"
#include "app/pictures.h"
#include "app/window_font.h"
#include "cpu_id/cpu_id.h"
#include "launchbox/widgets/list_box.h"
#include "launchbox/widgets/open_dialog.h"
#include "platform/scheduling.h"
#include "throttle/factor.h"
#include "throttle/kill_thread.h"
#include "throttle/load_scheduling.h"
#include "throttle/speed_text.h"
#include "throttle/widgets/gauge.h"

namespace tardix {

bool KillerRunning = false;
double RealSpeedMhz = 0.0;
TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 522;
constexpr int kLaunchboxHiddenHeight = 154;
constexpr int kLaunchboxShownHeight = 282;

template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* AutoSizedLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->move(left, top);
  return label;
}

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
  CPUID1 = setup_.cpu_sources != nullptr ? std::make_unique<TCPUID>(*setup_.cpu_sources) : std::make_unique<TCPUID>();
  OpenDialog1 = new TOpenDialog(this);
  SetTabOrder();
  ConnectHandlers();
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

  panel1 = Place(new TPanel(client_), "panel1", 0, 0, 129, 81);
  Label1 = Place(new QLabel(QStringLiteral("Slow down factor "), panel1), "Label1", 16, 16, 104, 16);
  Label1->setFont(WindowFont(13));
  Gauge1 = Place(new TGauge(panel1), "Gauge1", 16, 40, 97, 25);
  Gauge1->setToolTip(QStringLiteral("This is the % of slow down"));

  Panel2 = Place(new TPanel(client_), "Panel2", 136, 8, 385, 73);
  Label3 = AutoSizedLabel(Panel2, "Label3", 8, 11);
  Label3->setFont(WindowFont(13));
  Label3->setToolTip(QStringLiteral("Your CPU !"));
  Label4 = AutoSizedLabel(Panel2, "Label4", 8, 32);
  Label4->setToolTip(QStringLiteral("Mhz of your cpu"));
  Label5 = AutoSizedLabel(Panel2, "Label5", 8, 48);
  Label5->setToolTip(QStringLiteral("Remaining Mhz "));
  Button1 = Place(new QPushButton(QStringLiteral("Start!!!"), Panel2), "Button1", 304, 24, 65, 25);
  Button1->setIcon(ButtonIcon(kChipPicture));
  Button1->setIconSize(QSize(16, 16));
  Button1->setToolTip(QStringLiteral("Press this to start/stop Tardix"));

  Panel3 = Place(new TPanel(client_), "Panel3", 0, 88, 481, 65);
  TrackBar1 = Place(new QSlider(Qt::Horizontal, Panel3), "TrackBar1", 8, 8, 465, 33);
  TrackBar1->setRange(kMinimumFactor, kMaximumFactor);
  TrackBar1->setValue(0);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setTickInterval(1);
  TrackBar1->setSingleStep(1);
  TrackBar1->setPageStep(2);
  TrackBar1->setToolTip(QStringLiteral("Use the trackbar to select the slow down factor"));

  ListBox1 = Place(new TListBox(client_), "ListBox1", 0, 160, 433, 121);
  ListBox1->setToolTip(QStringLiteral("Double click to launch an application!"));
  Add = Place(new QPushButton(QStringLiteral("Add"), client_), "Add", 440, 160, 81, 25);
  Add->setToolTip(QStringLiteral("Add a new application"));
  Remove = Place(new QPushButton(QStringLiteral("Remove"), client_), "Remove", 440, 192, 81, 25);
  Remove->setToolTip(QStringLiteral("Remove the selected application"));
  Launch = Place(new QPushButton(QStringLiteral("Launch"), client_), "Launch", 440, 256, 81, 25);
  Launch->setIcon(ButtonIcon(kLaunchPicture, kLaunchDisabledPicture));
  Launch->setIconSize(QSize(16, 16));
  Launch->setToolTip(QStringLiteral("Launch the selected application!!"));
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
  Propertybutton = Place(new QPushButton(QStringLiteral("Properties"), client_), "Propertybutton", 441, 224, 81, 25);
  Propertybutton->setToolTip(QStringLiteral("Path,Name and launch speed of selected application"));

  // A focused button takes Enter as well as Space, as desktop users expect;
  // outside dialogs Qt's buttons take only Space unless told.
  for (QPushButton* button : {Button1, Add, Remove, Launch, Down, Up, Propertybutton}) button->setAutoDefault(true);
}

void TForm1::BuildMenu() {
  menuBar()->setObjectName(QStringLiteral("Menu"));
  Help = menuBar()->addMenu(QStringLiteral("Help"));
  Help->setObjectName(QStringLiteral("Help"));
  About1 = Help->addAction(QStringLiteral("About"));
  About1->setObjectName(QStringLiteral("About1"));
}

void TForm1::SetTabOrder() {
  // The window's tab order: panel1 (nothing to focus), Panel2 (Button1),
  // Up, Add, Remove, Propertybutton, Launch, ListBox1, Panel3 (TrackBar1),
  // Down. Hidden or disabled controls are passed over.
  QWidget* const order[] = {Button1, Up, Add, Remove, Propertybutton, Launch, ListBox1, TrackBar1, Down};
  for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  Button1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ConnectHandlers() {
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Every user move of the thumb (key, click on the bar, drag step) is an
  // action; positions set by the program are not.
  connect(TrackBar1, &QSlider::actionTriggered, this, [this] { TrackBar1Change(); });
  connect(Down, &QPushButton::clicked, this, [this] { DownClick(); });
  connect(Up, &QPushButton::clicked, this, [this] { UpClick(); });
  connect(About1, &QAction::triggered, this, [this] { About1Click(); });
  connect(Add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(Propertybutton, &QPushButton::clicked, this, [this] { PropertybuttonClick(); });
  connect(Remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(Launch, &QPushButton::clicked, this, [this] { LaunchClick(); });
  connect(ListBox1, &TListBox::DoubleClicked, this, [this] { LaunchClick(); });
  connect(ListBox1, &TListBox::Entered, this, [this] { LaunchClick(); });
}

void TForm1::SetClientHeight(int height) { client_->setFixedSize(kClientWidth, height); }

void TForm1::FormCreate() {
  SetClientHeight(kLaunchboxHiddenHeight);
  Launches.Clear();
  KillerRunning = false;
  LoadGenerator = std::make_unique<TKillThread>();
  if (setup_.raise_priorities) {
    // The load threads exist (paused): the scheduling service is asked for
    // them by id from this thread.
    const LoadScheduling scheduling = ObtainLoadScheduling(*LoadGenerator);
    if (!scheduling.notice.empty()) std::fprintf(stderr, "%s\n", scheduling.notice.c_str());
    launch_at_lowest_priority_ = scheduling.launch_at_lowest_priority;
    platform::SetCurrentThreadLevel(platform::ThreadLevel::TimeCritical);
  }
  Label3->setText(QStringLiteral("CPU to Kill : ") + QString::fromStdString(CPUID1->ProcessorDescription()));
  Label3->adjustSize();
  RealSpeedMhz = CPUID1->ProcessorSpeed();
  const std::string separator = QLocale().decimalPoint().toStdString();
  Label4->setText(QString::fromStdString(FormatSpeed("Real CPU speed: %f Mhz", RealSpeedMhz, separator)));
  Label4->adjustSize();
  TrackBar1Change();
  LoadLaunchList();
}

void TForm1::KeepLoadSchedulingBeforeStart() {
  if (!setup_.raise_priorities) return;
  const std::string notice = KeepLoadScheduling(*LoadGenerator);
  if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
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

void TForm1::About1Click() { AboutBox->exec(); }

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
  if (LoadGenerator) LoadGenerator->ShutDown();
  _exit(0);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Paint) FormPaint();
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tardix
