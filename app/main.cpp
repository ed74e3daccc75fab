// The program entry: the command line first (--help, --version and a
// mistake are answered at once), the application title, then, unless
// another Tardix of the session is raised instead, the main window, the
// About box and the properties dialog, in that order, then the event loop.
// The program does not leave the loop in the ordinary way: closing the main
// window ends the process.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMetaObject>

#include "app/bring_forward.h"
#include "app/graphical_session.h"
#include "app/main_window.h"
#include "app/one_window.h"
#include "app/one_window_start.h"
#include "app/display_start_guard.h"
#include "app/window_command_line.h"
#include "cpu_id/cpu_id.h"
#include "cpu_id/known_clock_cpu_id_sources.h"
#include "cpu_id/machine_cpu_id_sources.h"
#include "cpu_id/test_clock_setting.h"
#include "launchbox/launch_list_place.h"
#include "platform/capabilities.h"
#include "platform/process_environment.h"
#include "platform/program_starter.h"
#include "platform/realtime_kit.h"
#include "platform/standard_streams.h"
#include "widget_kit/error_box.h"
#include "widget_kit/pictures.h"

namespace {

using StartClock = std::chrono::steady_clock;

// By when the session bus must have let a start know whether to open a
// window (and by when the system bus must have taken the connection for
// RealtimeKit). The processor's clock is measured meanwhile, so that even a bus
// that never answers leaves the window on screen within about two seconds
// of the start. No widget may be made before the decision: Qt's
// accessibility bridge connects to the session bus at the first one, and
// waits without end on a silent bus.
constexpr auto kSessionBusDeadline = std::chrono::milliseconds(1000);
// How long the decision is waited for before the clock is measured: a
// healthy bus answers well within it, and a later start that only raises
// the first window then measures nothing.
constexpr auto kDecisionBeforeBuilding = std::chrono::milliseconds(400);
// How long a running Tardix has to raise its window.
constexpr auto kRunningTardixAnswer = std::chrono::milliseconds(5000);

// Carries a later start's request out on the window's thread, then lets
// the session bus's thread answer it.
void CarryOut(QWidget* window, tardix::platform::WindowRequest request, std::function<void()> done) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window, request, done = std::move(done)] {
        if (request == tardix::platform::WindowRequest::kRaise) tardix::BringForward(window);
        done();
        if (request == tardix::platform::WindowRequest::kQuit) window->close();
      },
      Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char** argv) {
  const StartClock::time_point started = StartClock::now();
  // Before anything opens a file: with standard error closed, the display
  // connection would take descriptor 2 and every warning would be written
  // into it. What cannot be opened stays closed; there is no one to tell.
  tardix::platform::OpenClosedStandardStreams();

  // The command line first: --help, --version and a mistake answer at once,
  // before the display, the session's one window or the clock is looked at.
  const tardix::WindowCommandLine command_line = tardix::ReadWindowCommandLine(argc, argv);
  switch (command_line.action) {
    case tardix::WindowCommandLine::Action::kHelp:
      std::fputs(tardix::WindowUsageText().c_str(), stdout);
      return 0;
    case tardix::WindowCommandLine::Action::kVersion:
      std::printf("%s\n", tardix::WindowVersionLine(TARDIX_PRODUCT_VERSION).c_str());
      return 0;
    case tardix::WindowCommandLine::Action::kRefuse:
      std::fprintf(stderr, "%s\n%s\n", command_line.error.c_str(), tardix::kWindowHelpHint);
      return tardix::kCommandLineRefusedStatus;
    case tardix::WindowCommandLine::Action::kOpenWindow:
      break;
  }

  // The launch list's programs start from a helper forked now, while no
  // thread runs and nothing has lowered the limits or changed the
  // scheduling the user started us with; it gives up any capability itself.
  if (tardix::platform::ForkSharedProgramStarter() == nullptr) {
    std::fprintf(stderr, "tardix: no helper process for the launch list (%s); its programs start from this window\n",
                 std::strerror(errno));
  }
  // No capability may reach code chosen by the user: Qt loads plugins from
  // folders the environment names. We go on as an ordinary user would.
  if (tardix::platform::CapabilitiesCallForDropping(tardix::platform::CurrentCapabilityOrigin())) {
    const bool dropped = tardix::platform::DropAllCapabilities();
    std::fprintf(stderr, dropped ? "tardix: capabilities dropped; the window runs with the rights of its user\n"
                                 : "tardix: could not drop the capabilities this program was given; it stops\n");
    if (!dropped) return 1;
  }
  // Only now, holding no capability: the thread that reaps the helper the
  // moment it ends takes this thread's capabilities with it.
  if (tardix::platform::ProgramStarter* starter = tardix::platform::SharedProgramStarter()) {
    if (!starter->ReapWhenItEnds()) {
      std::fprintf(stderr,
                   "tardix: no thread to watch the launch list's helper process; should it end, it is reaped at "
                   "the next launch\n");
    }
  }

  // Without a display Qt would abort with a core dump; say it plainly.
  if (const auto missing = tardix::MissingGraphicalSession(tardix::CurrentSessionEnvironment(argc, argv))) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return 1;
  }
  // A test's clock in place of the one-second measurement; none for a
  // program started with raised privileges.
  const tardix::TestClockSetting test_clock =
      tardix::ReadTestClockSetting(tardix::platform::VariableUnlessPrivileged(tardix::kTestClockVariable));
  if (!test_clock.complaint.empty()) std::fprintf(stderr, "%s\n", test_clock.complaint.c_str());
  tardix::MachineCpuIdSources machine_cpu;
  std::optional<tardix::KnownClockCpuIdSources> known_clock_cpu;
  if (test_clock.clock_hz) known_clock_cpu.emplace(machine_cpu, *test_clock.clock_hz);

  std::unique_ptr<QApplication> application;
  // One window per session: decided on a thread of its own while Qt starts
  // (and, for a slow bus, while the clock is measured). A later start
  // raises the first window and ends.
  tardix::OneWindowStart one_window(tardix::platform::SessionBusAddress(), started + kSessionBusDeadline,
                                    kRunningTardixAnswer);
  // The system bus too is reached beside the start, for RealtimeKit, with
  // the same second: a silent one then costs the window nothing more,
  // rather than the scheduling's deadline after the clock's measurement.
  // Its requests still get the whole of that deadline.
  tardix::platform::ConnectRealtimeKitEarly(started + kSessionBusDeadline);
  {
    const tardix::DisplayStartGuard guard;  // a display named but not reachable
    application = std::make_unique<QApplication>(argc, argv);
  }
  // The title names the program to the desktop and captions error boxes.
  // It is deliberately not the display name, which Qt would append to every
  // window caption.
  QApplication::setApplicationName(QString::fromLatin1(tardix::kApplicationTitle));
  QApplication::setApplicationVersion(QStringLiteral(TARDIX_PRODUCT_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("tardix"));
  QApplication::setWindowIcon(tardix::ProgramIcon());

  std::optional<tardix::OneWindowStart::Outcome> decided = one_window.DecidedBy(started + kDecisionBeforeBuilding);
  tardix::MainWindowSetup setup;
  if (known_clock_cpu) setup.cpu_sources = &*known_clock_cpu;
  if (!decided) {
    // The bus is slow to answer: the processor's clock is measured
    // meanwhile (about a second), which the window would do anyway.
    setup.identified_processor = known_clock_cpu ? std::make_shared<tardix::TCPUID>(*known_clock_cpu)
                                                 : std::make_shared<tardix::TCPUID>();
    decided = one_window.Decide();
  }
  if (!decided->decision.line.empty()) std::fprintf(stderr, "%s\n", decided->decision.line.c_str());
  if (!decided->decision.open_window) return decided->decision.exit_code;
  if (decided->bus_silent) {
    // Nothing else of this process may wait on that bus: Qt's own
    // connection (its accessibility bridge at the first widget, the tray,
    // notifications, the portal) would wait without end in this thread.
    // An address of no known kind fails at once; set before Qt's D-Bus
    // library first reads it.
    tardix::platform::SetVariable("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  }

  // Qt has taken its own options (-platform, ...) out of the arguments.
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
  setup.launch_list = tardix::ChooseLaunchListPlace(arguments, tardix::platform::ProcessUserFolderEnvironment(),
                                                    tardix::platform::SystemFileOps());
  setup.settings = tardix::ProcessSettingsPlace();

  // The main window lives until the process ends, which closing it does.
  auto* const form1 = new tardix::TForm1(setup);
  form1->CreateDialogs();
  one_window.Serve([form1](tardix::platform::WindowRequest request, std::function<void()> done) {
    CarryOut(form1, request, std::move(done));
  });
  form1->show();
  form1->StartDesktopControls();
  return application->exec();
}
