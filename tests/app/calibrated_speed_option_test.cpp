// Options > Calibrated Speed on a real main window, offscreen, with a fake
// machine behind the calibration: on and off, the speed label at and past
// the machine's limit, what the tray and notifications show, the choice
// remembered in settings.ini across windows, hostile settings files, a
// cancelled calibration, and a load or a shortcut that must wait.
#include "app/calibrated_speed_option.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/main_window.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "desktop_control/widgets/desktop_controls.h"
#include "speed_calibration/calibrated_speed_setting.h"
#include "tests/support/scratch_folder.h"
#include "throttle/kill_thread.h"
#include "throttle/widgets/throttle_controls.h"

namespace tardix {
namespace {

// A machine that reaches at most 10x: duty 0.9 gives it.
CalibratedCurves FakeCurves() {
  // The last point sits exactly at the limit, so any position past 90 ends on it: 95 asks for 100
  // / 5 = 20x, AimedSlowdown holds that to 10x, and DutyForSlowdown answers 0.9.
  SlowdownCurve curve;
  curve.points = {{0.0, 1.0}, {0.5, 2.0}, {0.8, 5.0}, {0.9, 10.0}};
  curve.limit = 10.0;
  curve.limit_reason = "the kernel keeps 5 % of each second for normal programs";
  // Both curves are the same, so the figures the tests expect hold whichever of the two the window
  // uses.
  return {curve, curve};
}

// The calibration's stand-in. It counts its calls, checks the load is
// stopped, and either answers at once or runs (reporting progress) until
// cancelled or released.
struct FakeMachine {
  // kAnswer and kFail return at once; the two running modes keep the calibration going, so that a
  // test can look at the window meanwhile. Set the mode before the item is triggered.
  enum class Mode { kAnswer, kRunUntilCancelled, kRunUntilReleased, kFail };
  // Atomic because the calibration runs beside the test's own thread: a test sets `mode` and
  // `release` and reads the counters and flags while Obtain may still be looping.
  std::atomic<Mode> mode{Mode::kAnswer};
  std::atomic<int> calls{0};
  std::atomic<bool> load_was_running{false};
  std::atomic<bool> saw_cancel{false};
  std::atomic<bool> release{false};
  std::string scheduling;

  // Takes the place of the window's obtain_curves. It blocks its caller until it has an outcome,
  // which is why a test that holds it in a running mode needs the window to call it off the event
  // loop's thread.
  CurveOutcome Obtain(TKillThread& load, const CurveRequest& request, CalibrationProgress& progress) {
    ++calls;
    // Only ever set, never cleared: one call with the load running is remembered through all later
    // calls of the test.
    if (!load.Suspended()) load_was_running = true;
    // A plain string, unlike the flags: read it only when no calibration is under way, as after
    // Choose().
    scheduling = request.scheduling;
    switch (mode.load()) {
      case Mode::kAnswer:
        progress.Report(1.0, "done");
        return {CurveOutcome::Kind::kMeasured, FakeCurves(), ""};
      case Mode::kFail:
        return {CurveOutcome::Kind::kFailed, std::nullopt, "calibration failed: the probe could not be timed"};
      case Mode::kRunUntilCancelled:
      case Mode::kRunUntilReleased:
        break;
    }
    // Never longer than the real one's few seconds, whatever the test does.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The reported share climbs from 0 to 0.99 in 100 steps of at least 5 ms and then starts again
    // at 0, so the bar keeps moving for as long as a test watches, and 1.0 is not reported from
    // here.
    for (int step = 0; std::chrono::steady_clock::now() < give_up; ++step) {
      // As the real calibration words its steps: a figure of its own.
      progress.Report((step % 100) / 100.0, "measuring with the load at 33 %");
      // Looked at in both running modes, so a run that waits for its release can still be ended by
      // a cancel.
      if (progress.CancelRequested()) {
        saw_cancel = true;
        return {CurveOutcome::Kind::kCancelled, std::nullopt, ""};
      }
      if (mode == Mode::kRunUntilReleased && release) return {CurveOutcome::Kind::kMeasured, FakeCurves(), ""};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Running out of time comes back as a failure, which leaves the option off, so a test
    // expecting it on fails instead of hanging.
    return {CurveOutcome::Kind::kFailed, std::nullopt, "the test never ended the calibration"};
  }
};

// Runs the event loop until `condition` holds; false after 10 s.
template <class Condition>
bool Eventually(Condition condition) {
  // qWaitFor processes events between its looks at the condition. A plain sleep would not do: the
  // window could not take in the calibration's outcome or move its dialog.
  return QTest::qWaitFor(condition, 10000);
}

// Each test has its own scratch folder for settings and its own fake machine. Both belong to the
// fixture and not to the window, so they outlive OpenWindow(), and a test can play several starts
// of the program in a row.
class CalibratedSpeedWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The expected labels are written with a decimal point, which the C locale gives whatever the
    // user's own locale is.
    QLocale::setDefault(QLocale::c());
    const char* before = getenv("XDG_CONFIG_HOME");
    // Copied, since setenv may change the storage getenv pointed to. A variable that was not set
    // leaves the optional empty, and TearDown then unsets it instead of restoring an empty value.
    if (before != nullptr) saved_config_home_ = before;
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1), 0);
    // A round clock makes the expected speeds easy to follow: position 95 leaves 5 % of 1000, so
    // 50 Mhz, and with the mode on 1000 / 10 = 100 Mhz.
    cpu_.nominal_clock_mhz = 1000;
  }
  void TearDown() override {
    // A test may end with the load still running, as
    // ARunningLoadMustBeStoppedBeforeTheFirstCalibration does; it is stopped while its window
    // still exists.
    if (form_ && form_->Throttle->KillerRunning()) form_->LoadGenerator()->Stop();
    // The window goes before the variable is put back, so it lives its whole life with the scratch
    // folder as its configuration home.
    form_.reset();
    if (saved_config_home_) {
      setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  // A new window, as a new start of the program, once its remembered
  // choice has been read.
  void OpenWindow() {
    // The old window is destroyed before the new one is built, so two never share the settings
    // file, and the new one finds what the old one left there.
    form_.reset();
    MainWindowSetup setup{&cpu_, /*raise_priorities=*/false};
    setup.settings = ProcessSettingsPlace();
    // The window keeps a pointer to the fixture through this lambda, so it must not outlive
    // machine_; form_ is declared last and is therefore destroyed first even without TearDown.
    setup.obtain_curves = [this](TKillThread& load, const CurveRequest& request, CalibrationProgress& progress) {
      return machine_.Obtain(load, request, progress);
    };
    form_ = std::make_unique<TForm1>(setup);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // Calibrating() is also false before the remembered choice has set anything going. These 20 ms
    // of events let that start, so the wait below does not end too early.
    QTest::qWait(20);
    ASSERT_TRUE(Eventually([&] { return !form_->SpeedOption().Calibrating(); }));
  }

  // The user chooses the item, and any calibration ends.
  void Choose() {
    // Triggering the checkable item flips it, so the same helper switches the mode on and off. A
    // choice that needs no measuring, or is refused, passes the wait at once.
    form_->CalibratedSpeed->trigger();
    ASSERT_TRUE(Eventually([&] { return !form_->SpeedOption().Calibrating(); }));
  }

  // setValue signals only when the value changes; calling the handler as well brings the label up
  // to date in either case.
  void MoveTo(int position) {
    form_->Throttle->TrackBar1->setValue(position);
    form_->Throttle->TrackBar1Change();
  }

  QString Label5() const { return form_->Throttle->Label5->text(); }
  std::string SettingsPath() const { return (config_.path() / "tardix" / kSettingsFileName).string(); }
  // A missing file gives an empty string, so a search in it simply finds nothing.
  std::string SettingsText() const {
    std::ifstream in(SettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing_support::ScratchFolder config_{"tardix-config"};
  std::optional<std::string> saved_config_home_;
  SimulatedCpuIdSources cpu_;
  FakeMachine machine_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(CalibratedSpeedWindow, OptionsComesBeforeHelpWithTheItemOff) {
  OpenWindow();
  const QList<QAction*> menus = form_->menuBar()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("Options"));
  EXPECT_EQ(menus[1]->text(), QStringLiteral("Help"));
  ASSERT_EQ(form_->Options->actions().size(), 1);
  EXPECT_EQ(form_->Options->actions()[0], form_->CalibratedSpeed);
  EXPECT_EQ(form_->CalibratedSpeed->text(), QStringLiteral("Calibrated Speed"));
  EXPECT_TRUE(form_->CalibratedSpeed->isCheckable());
  EXPECT_FALSE(form_->CalibratedSpeed->isChecked());
  EXPECT_TRUE(form_->CalibratedSpeed->isEnabled());
  EXPECT_FALSE(form_->SpeedOption().On());
  EXPECT_EQ(machine_.calls, 0) << "nothing is measured while the option is off";
  EXPECT_FALSE(std::filesystem::exists(config_.path() / "tardix")) << "nothing is written while nothing is chosen";
}

// Three choices in a row: on, off, on. The first measures; the third has to reuse those curves, so
// the call count stays at 1. Position 95 is past the limit, where the two modes show different
// speeds.
TEST_F(CalibratedSpeedWindow, OnAndOffChangeTheLabelPastTheLimitAndAreSaved) {
  OpenWindow();
  MoveTo(95);
  EXPECT_EQ(Label5(), QStringLiteral("Virtual CPU speed: 50.00 Mhz"));
  const QString plain_tip = form_->Throttle->Label5->toolTip();
  EXPECT_EQ(plain_tip, QStringLiteral("Remaining Mhz "));
  EXPECT_EQ(form_->ModeIndicator->text(), QString()) << "nothing to say of the factor's own load";
  // Taken while the indicator is empty, to compare with the height once it has text.
  const int menu_height = form_->menuBar()->sizeHint().height();

  Choose();
  EXPECT_EQ(form_->menuBar()->sizeHint().height(), menu_height) << "the window's height changes with the mode";
  EXPECT_TRUE(form_->CalibratedSpeed->isChecked());
  EXPECT_TRUE(form_->SpeedOption().On());
  EXPECT_TRUE(form_->LoadGenerator()->CalibratedMode());
  EXPECT_EQ(machine_.calls, 1);
  EXPECT_FALSE(machine_.load_was_running) << "the calibration needs the load stopped";
  EXPECT_EQ(machine_.scheduling, "normal scheduling") << "a window that asked for no scheduling keys it so";
  EXPECT_EQ(Label5(), QStringLiteral("Virtual CPU speed: 100.00 Mhz")) << "95 asks 20x; the machine gives 10x";
  // The window's own texts stay; the menu bar's corner says the mode.
  EXPECT_EQ(form_->Throttle->Label5->toolTip(), plain_tip);
  EXPECT_EQ(form_->CalibratedSpeed->text(), QStringLiteral("Calibrated Speed"));
  EXPECT_EQ(form_->ModeIndicator->text(), QString::fromUtf8("Calibrated Speed: at this machine's limit, 10.0\u00d7"));
  EXPECT_TRUE(form_->ModeIndicator->toolTip().contains(QString::fromUtf8("asks for 20.0\u00d7 slower")))
      << form_->ModeIndicator->toolTip().toStdString();
  EXPECT_EQ(form_->LoadGenerator()->Factor(), 95) << "the factor stays the one control";
  EXPECT_NE(SettingsText().find("CalibratedSpeed=true"), std::string::npos) << SettingsText();

  Choose();
  EXPECT_FALSE(form_->CalibratedSpeed->isChecked());
  EXPECT_FALSE(form_->SpeedOption().On());
  EXPECT_FALSE(form_->LoadGenerator()->CalibratedMode()) << "off, the factor's own cycle again";
  EXPECT_EQ(Label5(), QStringLiteral("Virtual CPU speed: 50.00 Mhz"));
  EXPECT_EQ(form_->Throttle->Label5->toolTip(), plain_tip);
  EXPECT_EQ(form_->ModeIndicator->text(), QString());
  EXPECT_NE(SettingsText().find("CalibratedSpeed=false"), std::string::npos) << SettingsText();

  Choose();
  EXPECT_TRUE(form_->SpeedOption().On());
  EXPECT_EQ(machine_.calls, 1) << "the curves measured once serve the whole run";
}

TEST_F(CalibratedSpeedWindow, TheLabelTrayAndNotificationsShowTheSpeedAimedAt) {
  OpenWindow();
  Choose();
  ASSERT_TRUE(form_->SpeedOption().On());
  struct Row {
    int position;
    const char* label;
    double shown_mhz;
    const char* mode;  // the menu bar's corner
  };
  const char* const within = "Calibrated Speed";
  const char* const past = "Calibrated Speed: at this machine's limit, 10.0\u00d7";
  // The rows run in order on one window: the step from 90 to 91 crosses the limit without changing
  // the speed, and the final 50 shows that the longer text goes away again.
  const Row rows[] = {
      {0, "Virtual CPU speed: 1000.00 Mhz", 1000.0, within},
      {50, "Virtual CPU speed: 500.00 Mhz", 500.0, within},   // 2x, within the limit
      {80, "Virtual CPU speed: 200.00 Mhz", 200.0, within},   // 5x
      {90, "Virtual CPU speed: 100.00 Mhz", 100.0, within},   // 10x: at the limit
      {91, "Virtual CPU speed: 100.00 Mhz", 100.0, past},     // past it: the limit
      {98, "Virtual CPU speed: 100.00 Mhz", 100.0, past},
      {50, "Virtual CPU speed: 500.00 Mhz", 500.0, within},   // and back
  };
  for (const Row& row : rows) {
    MoveTo(row.position);
    EXPECT_EQ(Label5(), QString::fromUtf8(row.label)) << row.position;
    EXPECT_EQ(form_->ModeIndicator->text(), QString::fromUtf8(row.mode)) << row.position;
    EXPECT_LE(form_->ModeIndicator->fontMetrics().horizontalAdvance(form_->ModeIndicator->text()),
              form_->ModeIndicator->contentsRect().width())
        << row.position << ": the menu bar's corner cuts the text";
    const ShownSpeed desktop = form_->Desktop().SpeedFor(row.position);
    EXPECT_TRUE(desktop.calibrated) << row.position;
    EXPECT_NEAR(desktop.mhz, row.shown_mhz, 1e-9) << row.position;
  }
  Choose();
  // With the mode off nothing holds the speed to the limit: 98 leaves 2 % of 1000, so 20 Mhz
  // instead of 100.
  const ShownSpeed plain = form_->Desktop().SpeedFor(98);
  EXPECT_FALSE(plain.calibrated);
  EXPECT_NEAR(plain.mhz, 20.0, 1e-9);
}

TEST_F(CalibratedSpeedWindow, TheChoiceIsRememberedByTheNextWindow) {
  OpenWindow();
  Choose();
  ASSERT_TRUE(form_->SpeedOption().On());

  // Set back to 0 so that the count covers the next window alone.
  machine_.calls = 0;
  OpenWindow();
  EXPECT_TRUE(form_->CalibratedSpeed->isChecked());
  EXPECT_TRUE(form_->SpeedOption().On());
  EXPECT_TRUE(form_->LoadGenerator()->CalibratedMode());
  EXPECT_EQ(machine_.calls, 1) << "a new start asks for the curves (the cache's to answer fast)";
  MoveTo(98);
  EXPECT_EQ(Label5(), QStringLiteral("Virtual CPU speed: 100.00 Mhz"));

  // Switching off has to be remembered too: the third window must open with the item off and ask
  // for no curves.
  Choose();
  ASSERT_FALSE(form_->SpeedOption().On());
  machine_.calls = 0;
  OpenWindow();
  EXPECT_FALSE(form_->CalibratedSpeed->isChecked());
  EXPECT_FALSE(form_->SpeedOption().On());
  EXPECT_EQ(machine_.calls, 0);
}

TEST_F(CalibratedSpeedWindow, AHostileSettingsFileOpensTheWindowWithTheOptionOff) {
  struct Row {
    const char* name;
    void (*make)(const std::string& path);
  };
  // Each row puts something other than a plain settings file at the path. Opening a fifo for
  // reading normally blocks until someone writes to it, so a window that simply opened this one
  // would never appear.
  const Row rows[] = {
      {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"Huge",
       [](const std::string& path) {
         std::ofstream out(path);
         // The setting itself is well formed and comes first; only the 1 MiB of filler after it
         // makes the file one the window must not follow.
         out << "[Options]\nCalibratedSpeed=true\n" << std::string(1 << 20, 'x') << "\n";
       }},
      {"Folder", [](const std::string& path) { std::filesystem::create_directories(path); }},
      {"Junk",
       [](const std::string& path) {
         std::ofstream out(path, std::ios::binary);
         out << std::string("\0\xff\xfe[Options]\0CalibratedSpeed=true", 32);
       }},
  };
  for (const Row& row : rows) {
    // Clears away what the row before left, since a fifo or a folder at the path would get in the
    // way of the next one; only the parent folder is made anew.
    std::filesystem::remove_all(config_.path() / "tardix");
    std::filesystem::create_directories(config_.path() / "tardix");
    row.make(SettingsPath());
    OpenWindow();
    EXPECT_FALSE(form_->CalibratedSpeed->isChecked()) << row.name;
    EXPECT_FALSE(form_->SpeedOption().On()) << row.name;
    EXPECT_EQ(machine_.calls, 0) << row.name;
  }
}

TEST_F(CalibratedSpeedWindow, ACancelledCalibrationLeavesEverythingAsItWas) {
  OpenWindow();
  MoveTo(95);
  const QString label = Label5();
  const QString tip = form_->Throttle->Label5->toolTip();
  machine_.mode = FakeMachine::Mode::kRunUntilCancelled;

  // Not Choose(): that waits for the calibration's end, and this one runs until the dialog's
  // button is clicked.
  form_->CalibratedSpeed->trigger();
  ASSERT_TRUE(form_->SpeedOption().Calibrating());
  QProgressDialog* dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = form_->findChild<QProgressDialog*>(QStringLiteral("CalibrationProgress"))) != nullptr &&
              dialog->isVisible(); }));
  EXPECT_FALSE(form_->CalibratedSpeed->isEnabled()) << "no second choice while it measures";
  // The window stays responsive: the dialog's bar moves while it measures.
  ASSERT_TRUE(Eventually([&] { return dialog->value() > 0; }));
  // One measure of progress, the bar's percentage, under a sentence that
  // begins with a capital and carries no percentage of its own.
  const QString sentence = dialog->labelText();
  ASSERT_FALSE(sentence.isEmpty());
  EXPECT_TRUE(sentence.front().isUpper()) << sentence.toStdString();
  EXPECT_FALSE(sentence.contains(QLatin1Char('%'))) << sentence.toStdString();
  const QList<QProgressBar*> bars = dialog->findChildren<QProgressBar*>();
  ASSERT_EQ(bars.size(), 1);
  EXPECT_TRUE(bars.front()->isTextVisible());
  EXPECT_TRUE(bars.front()->text().endsWith(QLatin1Char('%'))) << bars.front()->text().toStdString();
  // A bar counting in whole per cent could not pass 100, so this also requires a finer range. The
  // fake's share comes round again and again, so a value missed once returns.
  ASSERT_TRUE(Eventually([&] { return dialog->value() > 100; }));
  EXPECT_EQ(dialog->labelText(), sentence) << "the sentence stays while the bar moves";
  auto* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(Eventually([&] { return !form_->SpeedOption().Calibrating(); }));

  // The request has to reach the running calibration itself; a dialog that merely closed would not
  // set this.
  EXPECT_TRUE(machine_.saw_cancel);
  EXPECT_FALSE(form_->CalibratedSpeed->isChecked());
  EXPECT_TRUE(form_->CalibratedSpeed->isEnabled());
  EXPECT_FALSE(form_->SpeedOption().On());
  EXPECT_FALSE(form_->LoadGenerator()->CalibratedMode());
  EXPECT_EQ(Label5(), label);
  EXPECT_EQ(form_->Throttle->Label5->toolTip(), tip);
  EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << "a cancelled choice is not remembered";
  // The dialog need not be gone the moment Calibrating() turns false, so the event loop gets time
  // to remove it.
  ASSERT_TRUE(Eventually([&] { return form_->findChild<QProgressDialog*>(QStringLiteral("CalibrationProgress")) == nullptr; }));
}

TEST_F(CalibratedSpeedWindow, AFailedCalibrationSaysWhyAndLeavesItOff) {
  OpenWindow();
  machine_.mode = FakeMachine::Mode::kFail;
  Choose();
  EXPECT_FALSE(form_->CalibratedSpeed->isChecked());
  EXPECT_FALSE(form_->SpeedOption().On());
  QMessageBox* message = nullptr;
  ASSERT_TRUE(Eventually([&] { return (message = form_->findChild<QMessageBox*>(QStringLiteral("CalibratedSpeedMessage"))) != nullptr; }));
  // The outcome's own text begins with a small letter; the window has to capitalise it for the
  // message. Only the beginning is compared, so more may follow.
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("Calibration failed: the probe could not be timed")))
      << message->text().toStdString();
  message->accept();
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

TEST_F(CalibratedSpeedWindow, ARunningLoadMustBeStoppedBeforeTheFirstCalibration) {
  OpenWindow();
  QTest::mouseClick(form_->Throttle->Button1, Qt::LeftButton);
  ASSERT_TRUE(form_->Throttle->KillerRunning());
  // Refused, not put off: no calibration starts, so the wait in Choose() ends at once and the
  // count stays at 0.
  Choose();
  EXPECT_EQ(machine_.calls, 0);
  EXPECT_FALSE(form_->CalibratedSpeed->isChecked());
  EXPECT_TRUE(form_->Throttle->KillerRunning()) << "the user's load is left running";
  QMessageBox* message = nullptr;
  ASSERT_TRUE(Eventually([&] { return (message = form_->findChild<QMessageBox*>(QStringLiteral("CalibratedSpeedMessage"))) != nullptr; }));
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("Stop the load first"))) << message->text().toStdString();
  message->accept();

  // Once measured, the mode switches while the load runs.
  QTest::mouseClick(form_->Throttle->Button1, Qt::LeftButton);
  ASSERT_FALSE(form_->Throttle->KillerRunning());
  Choose();
  ASSERT_TRUE(form_->SpeedOption().On());
  // Off again, so that the choice made below, with the load running, is the one that switches the
  // mode on. It needs no stopped load, because the curves are already there.
  Choose();
  QTest::mouseClick(form_->Throttle->Button1, Qt::LeftButton);
  ASSERT_TRUE(form_->Throttle->KillerRunning());
  Choose();
  EXPECT_TRUE(form_->SpeedOption().On());
  EXPECT_TRUE(form_->LoadGenerator()->CalibratedMode()) << "the running load changes cycle at once";
  EXPECT_EQ(machine_.calls, 1);
}

TEST_F(CalibratedSpeedWindow, AGeneratorPutInPlaceTakesTheMode) {
  OpenWindow();
  Choose();
  ASSERT_TRUE(form_->LoadGenerator()->CalibratedMode());
  // The new generator is made without any curves, so the mode can only come from the window
  // handing it over.
  form_->UseLoadGenerator(std::make_unique<TKillThread>());
  EXPECT_TRUE(form_->LoadGenerator()->CalibratedMode());
}

TEST_F(CalibratedSpeedWindow, ShortcutsWaitWhileItMeasures) {
  OpenWindow();
  MoveTo(40);
  machine_.mode = FakeMachine::Mode::kRunUntilReleased;
  form_->CalibratedSpeed->trigger();
  ASSERT_TRUE(form_->SpeedOption().Calibrating());
  // The factor is 40 and the load stopped, so either shortcut would leave a visible trace if it
  // acted. For Start/Stop only that effect is checked, not the outcome returned.
  const ShortcutOutcome start = form_->Desktop().Press(ShortcutAction::StartStop);
  const ShortcutOutcome up = form_->Desktop().Press(ShortcutAction::FactorUp);
  EXPECT_TRUE(form_->LoadGenerator()->Suspended()) << "Start/Stop waits for the calibration";
  EXPECT_FALSE(up.acted);
  EXPECT_EQ(form_->LoadGenerator()->Factor(), 40);
  (void)start;
  machine_.release = true;
  ASSERT_TRUE(Eventually([&] { return !form_->SpeedOption().Calibrating(); }));
  EXPECT_TRUE(form_->SpeedOption().On());
  // Still stopped once the calibration is over: the earlier Start/Stop press was dropped, not kept
  // for later.
  EXPECT_TRUE(form_->LoadGenerator()->Suspended());
}

}  // namespace
}  // namespace tardix
