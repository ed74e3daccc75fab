// The program entry: the application title, then, unless another Tardix of
// the session is raised instead, the main window, the About box and the
// properties dialog, in that order, then the event loop. The program does
// not leave the loop in the ordinary way: closing the main window ends the
// process.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app/graphical_session.h"
#include "app/main_window.h"
#include "app/one_window.h"
#include "app/display_start_guard.h"
#include "app/session_bus_registry.h"
#include "launchbox/launch_list_place.h"
#include "platform/capabilities.h"
#include "platform/program_starter.h"
#include "platform/standard_streams.h"
#include "widget_kit/error_box.h"
#include "widget_kit/pictures.h"

int main(int argc, char** argv) {
  // Before anything opens a file: with standard error closed, the display
  // connection would take descriptor 2 and every warning would be written
  // into it. What cannot be opened stays closed; there is no one to tell.
  tardix::platform::OpenClosedStandardStreams();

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
  std::unique_ptr<QApplication> application;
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

  // One window per session: a later start raises this one's window and ends.
  tardix::SessionBusRegistry registry;
  const tardix::StartDecision decision = tardix::DecideStart(registry);
  if (!decision.line.empty()) std::fprintf(stderr, "%s\n", decision.line.c_str());
  if (!decision.open_window) return decision.exit_code;

  // Qt has taken its own options (-platform, ...) out of the arguments.
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
  tardix::MainWindowSetup setup;
  setup.launch_list = tardix::ChooseLaunchListPlace(arguments, tardix::ProcessListPlaceEnvironment(),
                                                    tardix::platform::SystemFileOps());
  setup.settings = tardix::ProcessSettingsPlace();

  // The main window lives until the process ends, which closing it does.
  auto* const form1 = new tardix::TForm1(setup);
  form1->CreateDialogs();
  registry.OnActivate([form1] { tardix::BringForward(form1); });
  registry.OnQuit([form1] { form1->close(); });
  form1->show();
  form1->StartDesktopControls();
  return application->exec();
}
