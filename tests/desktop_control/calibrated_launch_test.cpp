// A launch in calibrated mode on a real main window (offscreen), with the
// real load generator at normal scheduling, the launch probe as the
// launched program and a fake machine behind the calibration: the entry's
// factor means the calibrated aim for the load, the label, the tray and the
// notifications, shortcuts during the launch too, and Calibrated Speed
// cannot change while the launch runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QMenu>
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

namespace tardix {
namespace {

namespace fs = std::filesystem;

const bool kNoSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tardix-test-bus");

constexpr int kPatienceMs = 60'000;  // only ends a test that would hang

// A machine that reaches at most 10x.
CurveOutcome TenTimesAtMost(TKillThread&, const CurveRequest&, CalibrationProgress&) {
  SlowdownCurve curve;
  curve.points = {{0.0, 1.0}, {0.5, 2.0}, {0.9, 10.0}};
  curve.limit = 10.0;
  curve.limit_reason = "the kernel keeps 5 % of each second for normal programs";
  return {CurveOutcome::Kind::kMeasured, CalibratedCurves{curve, curve}, ""};
}

class CalibratedLaunch : public testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tardix-test-bus", 1);
    const char* before = getenv("XDG_CONFIG_HOME");
    if (before != nullptr) saved_config_home_ = before;
    setenv("XDG_CONFIG_HOME", (scratch_.path() / "config").c_str(), 1);
    QLocale::setDefault(QLocale::c());
    fs::create_directories(scratch_.path() / "work");
    current_ = std::make_unique<launch_test::CurrentDirectoryScope>(scratch_.path() / "work");
    probe_ = scratch_.AddProbe("apps/probe").string();
    cpu_.nominal_clock_mhz = 1000;
    MainWindowSetup setup{&cpu_, /*raise_priorities=*/false};
    setup.obtain_curves = TenTimesAtMost;
    form_ = std::make_unique<TForm1>(setup);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->Throttle->TrackBar1->setValue(10);
    form_->Throttle->TrackBar1Change();
    form_->CalibratedSpeed->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form_->SpeedOption().On(); }, kPatienceMs));
  }

  void TearDown() override {
    scratch_.Touch("release");
    EXPECT_TRUE(QTest::qWaitFor([this] { return form_->isEnabled(); }, kPatienceMs));
    if (form_->Throttle->KillerRunning()) form_->Throttle->Button1Click();
    form_.reset();
    current_.reset();
    if (saved_config_home_) {
      setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  TKillThread& Load() { return *form_->LoadGenerator(); }

  void ExpectShown(int factor, const char* mhz) {
    EXPECT_EQ(Load().Factor(), factor);
    EXPECT_EQ(form_->Throttle->TrackBar1->value(), factor);
    EXPECT_EQ(form_->Throttle->Label5->text(), QStringLiteral("Virtual CPU speed: %1 Mhz").arg(QLatin1String(mhz)));
    const ShownSpeed desktop = form_->Desktop().SpeedFor(factor);
    EXPECT_TRUE(desktop.calibrated);
    EXPECT_EQ(QString::number(desktop.mhz, 'f', 2), QLatin1String(mhz));
  }

  launch_test::ScratchDirectory scratch_;
  std::optional<std::string> saved_config_home_;
  std::unique_ptr<launch_test::CurrentDirectoryScope> current_;
  launch_test::ProbeEnvironment environment_{scratch_.path() / "record", scratch_.path() / "release",
                                             scratch_.path() / "log"};
  std::string probe_;
  SimulatedCpuIdSources cpu_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(CalibratedLaunch, TheEntrysFactorMeansTheCalibratedAimAndTheModeStaysDuringTheLaunch) {
  form_->Launchbox->Launches.Append("Probe", probe_, "95");
  form_->Launchbox->ListBox1->addItem(QStringLiteral("Probe"));
  form_->Launchbox->ListBox1->setCurrentRow(0);
  QTest::mouseClick(form_->Launchbox->Launch, Qt::LeftButton);
  ASSERT_TRUE(launch_test::AwaitRecord(scratch_.path() / "record"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Load().Suspended(); }, kPatienceMs));

  EXPECT_TRUE(Load().CalibratedMode());
  ExpectShown(95, "100.00");  // 20x asked, the machine's 10x aimed at
  form_->Options->popup(QPoint(0, 0));
  EXPECT_FALSE(form_->CalibratedSpeed->isEnabled()) << "no change of mode during a launch";
  form_->Options->hide();
  form_->CalibratedSpeed->trigger();
  EXPECT_TRUE(form_->SpeedOption().On());
  EXPECT_TRUE(Load().CalibratedMode());

  // A shortcut during the launch: down two, 93 asks 14.3x, still the limit.
  EXPECT_EQ(form_->Desktop().Press(ShortcutAction::FactorDown).factor, 93);
  ExpectShown(93, "100.00");
  EXPECT_EQ(form_->Desktop().Press(ShortcutAction::FactorDown).factor, 91);
  ExpectShown(91, "100.00");

  scratch_.Touch("release");
  ASSERT_TRUE(QTest::qWaitFor([this] { return form_->isEnabled(); }, kPatienceMs));
  ExpectShown(10, "900.00");  // the factor from before, calibrated: 1.11x
  form_->Options->popup(QPoint(0, 0));
  EXPECT_TRUE(form_->CalibratedSpeed->isEnabled());
  form_->Options->hide();
}

}  // namespace
}  // namespace tardix
