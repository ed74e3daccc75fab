// The shortcuts on a real main window (offscreen) with the real load
// generator at normal scheduling and the launch probe as the launched
// program: outside a launch they do what Start!!!/Stop!!! and the track bar
// do; during one, the track bar, gauge and virtual speed follow the factor
// though the window is disabled, Start/Stop pauses and resumes the load, and
// the launch still ends stopped at the factor from before it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/main_window.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "desktop_control/widgets/desktop_controls.h"
#include "launchbox/widgets/launchbox_controls.h"
#include "launchbox/widgets/list_box.h"
#include "tests/launchbox/launch_probe_record.h"
#include "throttle/kill_thread.h"
#include "throttle/widgets/throttle_controls.h"
#include "widget_kit/gauge.h"

namespace tardix {
namespace {

namespace fs = std::filesystem;
using A = ShortcutAction;

// No session bus for these tests, set before main makes the application:
// off X11 the shortcuts would otherwise go to whatever desktop portal the
// machine's session has.
const bool kNoSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tardix-test-bus");

constexpr int kPatienceMs = 60'000;  // only ends a test that would hang

QString VirtualSpeedText(const char* mhz) { return QStringLiteral("Virtual CPU speed: %1 Mhz").arg(QLatin1String(mhz)); }

class WindowShortcuts : public testing::Test {
 protected:
  void SetUp() override {
    // No notification may reach a service of the machine running the tests.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tardix-test-bus", 1);
    QLocale::setDefault(QLocale::c());
    fs::create_directories(scratch_.path() / "work");
    current_ = std::make_unique<launch_test::CurrentDirectoryScope>(scratch_.path() / "work");
    probe_ = scratch_.AddProbe("apps/probe").string();
    cpu_.nominal_clock_mhz = 1000;
    form_ = std::make_unique<TForm1>(MainWindowSetup{&cpu_, /*raise_priorities=*/false});
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->Throttle->TrackBar1->setValue(10);
    form_->Throttle->TrackBar1Change();
  }

  void TearDown() override {
    scratch_.Touch("release");
    EXPECT_TRUE(QTest::qWaitFor([this] { return form_->isEnabled(); }, kPatienceMs));
    if (form_->Throttle->KillerRunning()) form_->Throttle->Button1Click();
    form_.reset();
    current_.reset();
  }

  ShortcutOutcome Press(ShortcutAction action) { return form_->Desktop().Press(action); }

  void Launch() {
    form_->Launchbox->Launches.Append("Probe", probe_, "40");
    form_->Launchbox->ListBox1->addItem(QStringLiteral("Probe"));
    form_->Launchbox->ListBox1->setCurrentRow(0);
    QTest::mouseClick(form_->Launchbox->Launch, Qt::LeftButton);
    ASSERT_TRUE(launch_test::AwaitRecord(scratch_.path() / "record"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Load().Suspended(); }, kPatienceMs));
  }
  void EndLaunch() {
    scratch_.Touch("release");
    ASSERT_TRUE(QTest::qWaitFor([this] { return form_->isEnabled(); }, kPatienceMs));
  }

  TKillThread& Load() { return *form_->LoadGenerator(); }

  void ExpectFactorShown(int factor, const char* mhz) {
    EXPECT_EQ(form_->Throttle->TrackBar1->value(), factor);
    EXPECT_EQ(form_->Throttle->Gauge1->Progress(), factor);
    EXPECT_EQ(form_->Throttle->Label5->text(), VirtualSpeedText(mhz));
    EXPECT_EQ(Load().Factor(), factor);
  }
  void ExpectState(bool running) {
    EXPECT_EQ(form_->Throttle->KillerRunning(), running);
    EXPECT_EQ(form_->windowTitle(), running ? QStringLiteral("Tardix!!! - Running") : QStringLiteral("Tardix!!!"));
    EXPECT_EQ(form_->Throttle->Button1->text(), running ? QStringLiteral("Stop!!!") : QStringLiteral("Start!!!"));
    EXPECT_EQ(Load().Suspended(), !running);
  }

  launch_test::ScratchDirectory scratch_;
  std::unique_ptr<launch_test::CurrentDirectoryScope> current_;
  launch_test::ProbeEnvironment environment_{scratch_.path() / "record", scratch_.path() / "release",
                                             scratch_.path() / "log"};
  std::string probe_;
  SimulatedCpuIdSources cpu_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(WindowShortcuts, OutsideALaunchTheyDoWhatTheTrackBarAndStartStopDo) {
  EXPECT_EQ(Press(A::FactorUp).factor, 12);
  ExpectFactorShown(12, "880.00");
  ExpectState(false);
  EXPECT_EQ(Press(A::FactorDown).factor, 10);
  ExpectFactorShown(10, "900.00");

  EXPECT_EQ(Press(A::StartStop).state, ControlState::Running);
  ExpectState(true);
  EXPECT_FALSE(form_->Launchbox->Launch->isEnabled()) << "no launch while the load runs, as after Start!!!";
  EXPECT_EQ(Press(A::FactorUp).factor, 12);
  ExpectFactorShown(12, "880.00");
  ExpectState(true);

  EXPECT_EQ(Press(A::StartStop).state, ControlState::Idle);
  ExpectState(false);
  EXPECT_TRUE(form_->Launchbox->Launch->isEnabled());
}

TEST_F(WindowShortcuts, DuringALaunchTheWindowFollowsAndTheLaunchEndsAtTheFactorFromBefore) {
  Launch();
  ASSERT_FALSE(form_->isEnabled());
  ExpectFactorShown(40, "600.00");

  EXPECT_EQ(Press(A::FactorUp).state, ControlState::LaunchRunning);
  ExpectFactorShown(42, "580.00");
  ExpectState(true);

  EXPECT_EQ(Press(A::StartStop).state, ControlState::LaunchPaused);
  ExpectState(false);
  EXPECT_FALSE(form_->isEnabled()) << "the launch goes on";
  EXPECT_EQ(Press(A::FactorDown).factor, 40);
  ExpectFactorShown(40, "600.00");
  ExpectState(false);

  EXPECT_EQ(Press(A::StartStop).state, ControlState::LaunchRunning);
  ExpectState(true);
  EXPECT_EQ(Press(A::FactorDown).factor, 38);
  ExpectFactorShown(38, "620.00");

  EndLaunch();
  ExpectState(false);
  ExpectFactorShown(10, "900.00");
  EXPECT_TRUE(form_->Launchbox->Launch->isEnabled());
  EXPECT_EQ(Press(A::FactorUp).factor, 12) << "the shortcuts go on from the factor from before the launch";
}

TEST_F(WindowShortcuts, ALaunchThatEndsWhilePausedEndsStoppedAtTheFactorFromBefore) {
  Launch();
  EXPECT_EQ(Press(A::StartStop).state, ControlState::LaunchPaused);
  EXPECT_EQ(Press(A::FactorUp).factor, 42);
  EndLaunch();
  ExpectState(false);
  ExpectFactorShown(10, "900.00");
  EXPECT_EQ(Press(A::StartStop).state, ControlState::Running) << "Start/Stop is the window's own again";
  ExpectState(true);
}

// Off X11 the shortcuts are asked of the desktop portal on the session bus;
// these tests run with none (kNoSessionBus).
TEST_F(WindowShortcuts, WithoutX11AndWithoutASessionBusOneLineSaysWhy) {
  ASSERT_TRUE(kNoSessionBus);
  const std::string line = form_->Desktop().TakeShortcuts();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line, "tardix: some global shortcuts could not be had: no session bus to find a desktop portal on");
  ASSERT_EQ(form_->Desktop().ShortcutsState().size(), 3u);
  EXPECT_EQ(form_->Desktop().ShortcutsState()[0], "Start/Stop: not available");
}

}  // namespace
}  // namespace tardix
