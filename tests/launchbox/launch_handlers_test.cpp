// LaunchClick and its closing step in a real main window (offscreen), with
// the probe as the launched program and the real load generator at normal
// scheduling: the factor applied and restored, the window disabled during a
// launch, the three events that launch, and closing Tardix during a launch.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/main_window.h"
#include "throttle/widgets/throttle_controls.h"
#include "launchbox/widgets/launchbox_controls.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "launchbox/widgets/list_box.h"
#include "platform/processors.h"
#include "tests/launchbox/launch_probe_record.h"
#include "tests/support/refusing_suspend_sender.h"
#include "throttle/kill_thread.h"
#include "widget_kit/gauge.h"

namespace tardix {
namespace {

namespace fs = std::filesystem;
using launch_test::ProbeRecord;

// Drives a real TForm1 through launches of a probe program that writes a record, adds a line to a
// log and can be made to wait for a "release" file. LaunchWindow sets up the form with the track
// bar at 10; a test adds an entry, launches it, checks the running state, releases the probe and
// expects the stopped state back. LaunchFactor and LaunchEvent run that path over tables of
// factors and of ways to launch. The LaunchClose pair works across processes, because closing
// during a launch ends the process.
constexpr int kPatienceMs = 60'000;  // only ends a test that would hang

QString VirtualSpeedText(const char* mhz) { return QStringLiteral("Virtual CPU speed: %1 Mhz").arg(QLatin1String(mhz)); }

class LaunchWindow : public testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs. The window must be active
  // before a test starts, since the focus checks depend on it.
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    fs::create_directories(scratch_.path() / "work");
    // The current folder differs from the probe's folder "apps", so the record's cwd shows that
    // the launch moved the program there.
    current_ = std::make_unique<launch_test::CurrentDirectoryScope>(scratch_.path() / "work");
    probe_ = scratch_.AddProbe("apps/probe").string();
    // With 1000 MHz the expected speeds are easy to work out: a factor of 10 leaves 90 per cent,
    // shown as 900.00.
    cpu_.nominal_clock_mhz = 1000;
    form_ = std::make_unique<TForm1>(MainWindowSetup{&cpu_, /*raise_priorities=*/false});
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    SetTrackBar(10);
  }

  // The order matters most after a failed assertion: the release lets a waiting probe end, the
  // closing step then runs on a form that still exists, and only then is the form destroyed. The
  // scratch folder goes last, with the fixture's members.
  void TearDown() override {
    Release();
    AwaitClosingStep();
    form_.reset();
    current_.reset();
  }

  // setValue signals nothing when the value is unchanged, so the handler is also called directly.
  void SetTrackBar(int position) {
    form_->Throttle->TrackBar1->setValue(position);
    form_->Throttle->TrackBar1Change();
  }

  // The stored entry and the list box row are added together, so that a row's index finds its
  // entry.
  void AddEntry(const std::string& path, const std::string& factor) {
    form_->Launchbox->Launches.Append("Probe", path, factor);
    form_->Launchbox->ListBox1->addItem(QStringLiteral("Probe"));
  }

  fs::path Record() const { return scratch_.path() / "record"; }
  fs::path Log() const { return scratch_.path() / "log"; }
  int Launches() const { return launch_test::CountLines(Log()); }
  void Release() const { scratch_.Touch("release"); }

  // The load halts at the waiter's Stop, before the closing step enables
  // the window again: both are awaited.
  bool AwaitClosingStep() {
    // qWaitFor runs the event loop while it waits, which lets the closing step do its work in this
    // thread.
    return QTest::qWaitFor([this] { return !form_->Throttle->KillerRunning() && form_->isEnabled(); }, kPatienceMs);
  }
  bool AwaitLoadRunning() {
    return QTest::qWaitFor([this] { return !form_->LoadGenerator()->Suspended(); }, kPatienceMs);
  }

  // Checks the whole stopped state at once: window, button, track bar, gauge, speed label, load
  // and launch controls. It doesn't wait, so the closing step must be over before the call.
  void ExpectStoppedAt10() {
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_FALSE(form_->Throttle->KillerRunning());
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tardix!!!"));
    EXPECT_EQ(form_->Throttle->Button1->text(), QStringLiteral("Start!!!"));
    EXPECT_EQ(form_->Throttle->TrackBar1->value(), 10);
    EXPECT_EQ(form_->Throttle->Gauge1->Progress(), 10);
    EXPECT_EQ(form_->Throttle->Label5->text(), VirtualSpeedText("900.00"));
    EXPECT_EQ(form_->LoadGenerator()->Factor(), 10);
    EXPECT_TRUE(form_->LoadGenerator()->Suspended());
    EXPECT_TRUE(form_->Launchbox->Launch->isEnabled());
    EXPECT_TRUE(form_->Launchbox->ListBox1->isEnabled());
  }

  // The order of these members matters: environment_ calls Record() and Log(), which need
  // scratch_, and the form is given a pointer to cpu_, so cpu_ is declared first and outlives it.
  launch_test::ScratchDirectory scratch_;
  std::unique_ptr<launch_test::CurrentDirectoryScope> current_;
  launch_test::ProbeEnvironment environment_{Record(), scratch_.path() / "release", Log()};
  std::string probe_;
  SimulatedCpuIdSources cpu_;
  std::unique_ptr<TForm1> form_;
};

// One entry's factor text, the factor that must be in force during the launch, and the speed label
// that follows from it.
struct FactorRow {
  const char* name;
  const char* text;
  int applied;
  const char* virtual_mhz;
};

class LaunchFactor : public LaunchWindow, public testing::WithParamInterface<FactorRow> {};

TEST_P(LaunchFactor, AppliesTheEntrysFactorWhileTheProgramRunsThenRestoresTheTrackBars) {
  const FactorRow& row = GetParam();
  AddEntry(probe_, row.text);
  form_->Launchbox->ListBox1->setCurrentRow(0);
  QTest::mouseClick(form_->Launchbox->Launch, Qt::LeftButton);

  // The probe waits for the release file, so these checks see the launch under way and can't be
  // overtaken by its end.
  EXPECT_FALSE(form_->isEnabled()) << "the window takes no input during a launch";
  EXPECT_TRUE(form_->Throttle->KillerRunning());
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tardix!!! - Running"));
  EXPECT_EQ(form_->Throttle->Button1->text(), QStringLiteral("Stop!!!"));
  EXPECT_EQ(form_->Throttle->TrackBar1->value(), row.applied);
  EXPECT_EQ(form_->Throttle->Gauge1->Progress(), row.applied);
  EXPECT_EQ(form_->Throttle->Label5->text(), VirtualSpeedText(row.virtual_mhz));
  EXPECT_EQ(form_->LoadGenerator()->Factor(), row.applied);

  // The record proves only that the program started, so the load is awaited by itself further
  // down.
  const std::optional<ProbeRecord> record = launch_test::AwaitRecord(Record());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, std::vector<std::string>{probe_});
  // canonical resolves links, as the temporary folder may lie behind one while a process reports
  // its resolved folder.
  EXPECT_EQ(record->cwd, fs::canonical(scratch_.path() / "apps").string());
  EXPECT_EQ(record->policy, SCHED_OTHER);
  ASSERT_TRUE(AwaitLoadRunning());
  EXPECT_EQ(form_->LoadGenerator()->Factor(), row.applied);
  EXPECT_TRUE(form_->Throttle->KillerRunning());
  EXPECT_FALSE(form_->isEnabled());

  Release();
  ASSERT_TRUE(AwaitClosingStep());
  ExpectStoppedAt10();
  EXPECT_EQ(QApplication::focusWidget(), form_->Launchbox->Launch) << "the focus is back on the pressed button";
  EXPECT_EQ(Launches(), 1);
}

// The speed is 1000 × (100 - applied) / 100: 40 gives 600.00; 150 is held to 98 and gives 20.00;
// "abc" reads as 0 and leaves the full 1000.00.
const FactorRow kFactorRows[] = {
    {"Forty", "40", 40, "600.00"},
    {"AboveRangeRunsAt98", "150", 98, "20.00"},
    {"UnreadableRunsAtZero", "abc", 0, "1000.00"},
};
INSTANTIATE_TEST_SUITE_P(Texts, LaunchFactor, testing::ValuesIn(kFactorRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The loop finds a message box that is not modal; the last line also catches a modal window of
// another kind.
bool AnyMessageBoxShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && qobject_cast<QMessageBox*>(widget) != nullptr) return true;
  }
  return QApplication::activeModalWidget() != nullptr;
}

// No process ever exists here, yet the closing step must still run. The message check comes after
// it, when a failed start has had its chance to show one.
TEST_F(LaunchWindow, AMissingProgramGivesNoMessageAndReturnsToTheStoppedState) {
  AddEntry((scratch_.path() / "apps" / "missing").string(), "40");
  form_->Launchbox->ListBox1->setCurrentRow(0);
  QTest::mouseClick(form_->Launchbox->Launch, Qt::LeftButton);
  ASSERT_TRUE(AwaitClosingStep());
  EXPECT_FALSE(AnyMessageBoxShown());
  ExpectStoppedAt10();
}

TEST_F(LaunchWindow, AProgramThatEndsAtOnceLeavesTheStoppedStateAndASecondLaunchRunsAgain) {
  // The first waiter is released at the second launch.
  unsetenv("LAUNCH_PROBE_UNTIL");
  AddEntry(probe_, "40");
  form_->Launchbox->ListBox1->setCurrentRow(0);
  // The row is selected once, before the loop, so the second launch also shows that the selection
  // outlives the first. The log grows by one line a launch, so its count equals the loop counter.
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE("launch " + std::to_string(launch));
    QTest::mouseClick(form_->Launchbox->Launch, Qt::LeftButton);
    ASSERT_TRUE(AwaitClosingStep());
    ExpectStoppedAt10();
    EXPECT_EQ(Launches(), launch);
  }
}

TEST_F(LaunchWindow, ALoadTheLaunchCouldNotHaltIsShownRunningUntilStopHaltsIt) {
  RefusingSuspendSender sender;
  // The generator is replaced before the launch, so that the launch's attempt to halt the load
  // goes through the refusing sender.
  form_->UseLoadGenerator(std::make_unique<TKillThread>(platform::AllowedProcessors(), &sender));
  unsetenv("LAUNCH_PROBE_UNTIL");
  AddEntry(probe_, "40");
  form_->Launchbox->ListBox1->setCurrentRow(0);
  sender.refuse = true;
  // AwaitClosingStep can't serve here: it waits for KillerRunning to turn false, which the refused
  // halt prevents. The enabled window and the restored track bar mark the end of the closing step
  // instead.
  QTest::mouseClick(form_->Launchbox->Launch, Qt::LeftButton);
  // The closing step puts the track bar back to 10 and enables the window.
  ASSERT_TRUE(QTest::qWaitFor([this] { return form_->isEnabled() && form_->Throttle->TrackBar1->value() == 10; }, kPatienceMs));
  EXPECT_EQ(Launches(), 1);
  // The load still runs, so the window must say so: the button offers Stop, and the launch
  // controls stay locked to keep a second launch from starting on top of it.
  EXPECT_FALSE(form_->LoadGenerator()->Suspended());
  EXPECT_TRUE(form_->Throttle->KillerRunning());
  EXPECT_EQ(form_->Throttle->Button1->text(), QStringLiteral("Stop!!!"));
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tardix!!! - Running"));
  EXPECT_FALSE(form_->Launchbox->Launch->isEnabled());
  EXPECT_FALSE(form_->Launchbox->ListBox1->isEnabled());

  sender.refuse = false;
  // With the refusal lifted, one click on Stop must halt the load before it returns, as the check
  // that follows does not wait.
  QTest::mouseClick(form_->Throttle->Button1, Qt::LeftButton);
  ExpectStoppedAt10();
}

// How the input focus reaches the list box.
enum class Arrival { TabFromLaunch, BacktabFromTrackBar, ClickFromLaunch, DoubleClickOnEmptyPart, DoubleClickOnItem };

struct EventRow {
  const char* name;
  Arrival arrival;
  bool selected;
};

class LaunchEvent : public LaunchWindow, public testing::WithParamInterface<EventRow> {
 protected:
  void Arrive(Arrival arrival) {
    // A list widget receives its mouse events through its viewport, so the clicks are sent there
    // and not to ListBox1 itself.
    QWidget* viewport = form_->Launchbox->ListBox1->viewport();
    const QPoint empty_part(40, 100);  // below the one item
    switch (arrival) {
      // Relies on the tab order: ListBox1 comes right after Launch and right before TrackBar1,
      // which the Shift+Tab case uses from the other side.
      case Arrival::TabFromLaunch:
        form_->Launchbox->Launch->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form_->Launchbox->Launch, Qt::Key_Tab);
        break;
      case Arrival::BacktabFromTrackBar:
        form_->Throttle->TrackBar1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form_->Throttle->TrackBar1, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
      case Arrival::ClickFromLaunch:
        form_->Launchbox->Launch->setFocus(Qt::OtherFocusReason);
        // The click lands below the item, so it can't select the entry by itself and the row's
        // `selected` alone decides.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, empty_part);
        break;
      case Arrival::DoubleClickOnEmptyPart:
        // Focused beforehand, so that only the double-click can launch.
        form_->Launchbox->ListBox1->setFocus(Qt::OtherFocusReason);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, empty_part);
        break;
      case Arrival::DoubleClickOnItem:
        form_->Launchbox->ListBox1->setFocus(Qt::OtherFocusReason);
        QTest::mouseDClick(viewport, Qt::LeftButton, {},
                           form_->Launchbox->ListBox1->visualItemRect(form_->Launchbox->ListBox1->item(0)).center());
        break;
    }
  }
};

TEST_P(LaunchEvent, LaunchesTheSelectedEntryOnceAndNothingWithoutASelection) {
  const EventRow& row = GetParam();
  form_->DownClick();
  AddEntry(probe_, "40");
  if (row.selected) form_->Launchbox->ListBox1->setCurrentRow(0);
  // Adding and selecting an entry must not launch it; otherwise the checks after Arrive would
  // prove nothing about the event.
  ASSERT_EQ(form_->Throttle->KillerRunning(), false);
  Arrive(row.arrival);

  if (!row.selected) {
    EXPECT_FALSE(form_->Throttle->KillerRunning());
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_EQ(form_->Throttle->TrackBar1->value(), 10);
    // A program started by mistake needs a moment to write its record, so its absence means
    // something only after a wait.
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(Record())) << "launched without a selection";
    return;
  }
  EXPECT_TRUE(form_->Throttle->KillerRunning());
  EXPECT_FALSE(form_->isEnabled());
  EXPECT_EQ(form_->Throttle->TrackBar1->value(), 40);
  ASSERT_TRUE(launch_test::AwaitRecord(Record()));
  Release();
  ASSERT_TRUE(AwaitClosingStep());
  // The focus is back where it was, and its return is no entering:
  // nothing more starts.
  QTest::qWait(200);
  EXPECT_EQ(QApplication::focusWidget(), form_->Launchbox->ListBox1);
  EXPECT_FALSE(form_->Throttle->KillerRunning());
  EXPECT_EQ(Launches(), 1);
  ExpectStoppedAt10();
}

const EventRow kEventRows[] = {
    {"TabIntoTheList", Arrival::TabFromLaunch, true},
    {"ShiftTabIntoTheList", Arrival::BacktabFromTrackBar, true},
    {"ClickIntoTheList", Arrival::ClickFromLaunch, true},
    {"DoubleClickOnTheEmptyPart", Arrival::DoubleClickOnEmptyPart, true},
    {"DoubleClickOnTheItem", Arrival::DoubleClickOnItem, true},
    {"TabIntoTheListWithoutSelection", Arrival::TabFromLaunch, false},
    {"ClickIntoTheListWithoutSelection", Arrival::ClickFromLaunch, false},
    {"DoubleClickWithoutSelection", Arrival::DoubleClickOnEmptyPart, false},
};
INSTANTIATE_TEST_SUITE_P(Events, LaunchEvent, testing::ValuesIn(kEventRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchWindow, FocusReturningToTheListIsNoEntering) {
  form_->DownClick();
  AddEntry(probe_, "40");
  form_->Launchbox->ListBox1->setCurrentRow(0);
  // Focus set with OtherFocusReason does not count as entering the list, so the test starts with
  // the list focused and nothing launched.
  form_->Launchbox->ListBox1->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(form_->Launchbox->ListBox1->hasFocus());

  // Another window takes the activation, then the main window gets it back.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  EXPECT_TRUE(form_->Launchbox->ListBox1->hasFocus());

  // The Help menu opens and closes again.
  form_->Help->popup(form_->mapToGlobal(QPoint(0, 0)));
  // The menu must be on screen before Escape is sent, or the key would not close it and no focus
  // would come back.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->Help));
  QTest::keyClick(form_->Help, Qt::Key_Escape);
  QTest::qWait(50);

  QTest::qWait(200);
  EXPECT_FALSE(form_->Throttle->KillerRunning());
  EXPECT_FALSE(fs::exists(Record())) << "a return of the focus launched the entry";
}

// Closing Tardix ends the process: run in a child process of this test,
// never on its own (disabled, and run by name by the test below).
TEST(LaunchClose, DISABLED_ChildClosesDuringALaunch) {
  // The parent test passes its paths through the environment. Without them the ASSERT ends this
  // test before a window is made.
  const char* record = getenv("LAUNCH_CLOSE_CHILD_RECORD");
  ASSERT_NE(record, nullptr) << "runs only as the child of ClosingDuringALaunchExitsWith0...";
  SimulatedCpuIdSources cpu;
  cpu.nominal_clock_mhz = 1000;
  // The form is not deleted: each way out past this point ends the process.
  auto* form = new TForm1(MainWindowSetup{&cpu, /*raise_priorities=*/false});
  form->show();
  form->Launchbox->Launches.Append("Probe", getenv("LAUNCH_CLOSE_CHILD_PROBE"), "5");
  form->Launchbox->ListBox1->addItem(QStringLiteral("Probe"));
  form->Launchbox->ListBox1->setCurrentRow(0);
  form->LaunchClick();
  // Close once the launched program runs and the load is on.
  const bool started = QTest::qWaitFor(
      [&] { return fs::exists(record) && !form->LoadGenerator()->Suspended(); }, kPatienceMs);
  // The exit codes tell the parent what went wrong: 3 means the launch never got going, 4 that
  // close() returned. Only the closing itself can give the expected 0.
  if (!started) _exit(3);
  form->close();
  _exit(4);  // not reached: closing ends the process
}

TEST(LaunchClose, ClosingDuringALaunchExitsWith0AndTheProgramLivesOn) {
  launch_test::ScratchDirectory scratch;
  const fs::path probe = scratch.AddProbe("probe");
  const fs::path record = scratch.path() / "record";
  // Orphans come to this process, so the probe can be watched and reaped.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // The child replaces itself with a new run of this test program, so the window under test gets a
  // QApplication of its own. The variables are set after the fork and leave this process's
  // environment alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("LAUNCH_CLOSE_CHILD_RECORD", record.c_str(), 1);
    setenv("LAUNCH_CLOSE_CHILD_PROBE", probe.c_str(), 1);
    // The probe writes the same file that the child polls, so the child closes its window only
    // once the program has really started.
    setenv("LAUNCH_PROBE_RECORD", record.c_str(), 1);
    setenv("LAUNCH_PROBE_UNTIL", (scratch.path() / "release").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    execl(self.c_str(), self.c_str(), "--gtest_also_run_disabled_tests",
          "--gtest_filter=LaunchClose.DISABLED_ChildClosesDuringALaunch", nullptr);
    // Reached only when execl failed. _exit leaves out the exit handlers copied from the parent.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::optional<ProbeRecord> started = launch_test::ReadRecord(record);
  ASSERT_TRUE(started) << "the launched program never ran";
  // Still running after Tardix ended: not yet a zombie for us to reap.
  siginfo_t info{};
  // With WNOHANG, waitid returns 0 and leaves si_pid at 0 while the program still runs. WNOWAIT
  // keeps an ended one waitable, so the waitpid below can reap it in either case.
  ASSERT_EQ(waitid(P_PID, started->pid, &info, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(info.si_pid, 0) << "the launched program ended with Tardix";
  // The probe ends only after the release, so the file must exist before the blocking waitpid.
  scratch.Touch("release");
  EXPECT_EQ(waitpid(started->pid, &status, 0), started->pid);
  // Undone so that later tests in this process don't inherit orphans.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace tardix
