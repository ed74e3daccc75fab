// Soak: a thousand Start/Stop toggles, then a hundred launches of a program
// that exits at once. The window's state is checked after each, and no
// thread, file descriptor or child process may be left behind.
#include <dirent.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/main_window.h"
#include "throttle/widgets/throttle_controls.h"
#include "launchbox/widgets/launchbox_controls.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "launchbox/widgets/list_box.h"
#include "throttle/kill_thread.h"
#include "widget_kit/gauge.h"

namespace tardix {
namespace {

// Gives -1 when the folder cannot be opened, which keeps a failure apart from an empty folder's 0.
int CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // the directory's own descriptor
}

// waitpid gives 0 while children still run and a process number for one that has ended; both count
// as having children. Only -1 with ECHILD means none. The call also collects an ended child, so it
// must not run while a launch is waiting for its own.
bool HasChildren() {
  int status = 0;
  const pid_t result = waitpid(-1, &status, WNOHANG);
  return !(result == -1 && errno == ECHILD);
}

// A failed ASSERT leaves only this function; the calling loop goes on, and the round number tells
// the failures apart.
void ExpectStopped(const TForm1& form, int factor, int round) {
  ASSERT_FALSE(form.Throttle->KillerRunning()) << round;
  ASSERT_TRUE(form.LoadGenerator()->Suspended()) << round;
  ASSERT_EQ(form.LoadGenerator()->Factor(), factor) << round;
  ASSERT_EQ(form.Throttle->TrackBar1->value(), factor) << round;
  ASSERT_EQ(form.Throttle->Gauge1->Progress(), factor) << round;
  ASSERT_EQ(form.Throttle->Button1->text(), QStringLiteral("Start!!!")) << round;
  ASSERT_EQ(form.windowTitle(), QStringLiteral("Tardix!!!")) << round;
  ASSERT_TRUE(form.isEnabled()) << round;
  ASSERT_TRUE(form.Launchbox->Launch->isEnabled()) << round;
  ASSERT_TRUE(form.Launchbox->ListBox1->isEnabled()) << round;
}

TEST(Soak, ThousandTogglesThenHundredLaunchesLeaveNothingBehind) {
  // The form is given a pointer to this object, so it is declared first and outlives the form.
  SimulatedCpuIdSources cpu;
  cpu.nominal_clock_mhz = 1000;
  TForm1 form(MainWindowSetup{&cpu, /*raise_priorities=*/false});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.Throttle->TrackBar1->setFocus();
  QTest::keyClick(form.Throttle->TrackBar1, Qt::Key_Right);  // factor 1: the toggles, not the load, are under test
  QCoreApplication::processEvents();

  // Counted once the window is up and its events are handled, so that what the GUI itself opens is
  // in both counts.
  const int threads_before = CountEntries("/proc/self/task");
  const int descriptors_before = CountEntries("/proc/self/fd");
  ASSERT_FALSE(HasChildren());

  for (int round = 0; round < 1000; ++round) {
    QTest::mouseClick(form.Throttle->Button1, Qt::LeftButton);
    ASSERT_TRUE(form.Throttle->KillerRunning()) << round;
    ASSERT_FALSE(form.LoadGenerator()->Suspended()) << round;
    ASSERT_EQ(form.windowTitle(), QStringLiteral("Tardix!!! - Running")) << round;
    ASSERT_FALSE(form.Launchbox->Launch->isEnabled()) << round;
    QTest::mouseClick(form.Throttle->Button1, Qt::LeftButton);
    ExpectStopped(form, 1, round);
  }

  // The program is entered in Launches and in the list box, and row 0 is selected for the Launch
  // button. "40" is the factor the track bar must show during a launch.
  form.Launchbox->Launches.Append("Quick", "/bin/true", "40");
  form.Launchbox->ListBox1->addItem(QStringLiteral("Quick"));
  form.Launchbox->ListBox1->setCurrentRow(0);
  for (int round = 0; round < 100; ++round) {
    QTest::mouseClick(form.Launchbox->Launch, Qt::LeftButton);
    ASSERT_FALSE(form.isEnabled()) << round;
    ASSERT_EQ(form.Throttle->TrackBar1->value(), 40) << round;
    // qWaitFor runs the event loop, in which the form gets enabled again; 10 seconds is the limit
    // for each launch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isEnabled(); }, 10000)) << "closing step of launch " << round;
    // The factor must be back at 1, the value set before the launches, and not stay at 40.
    ExpectStopped(form, 1, round);
  }

  // The last waiter's thread ends right after handing over its closing step.
  EXPECT_TRUE(QTest::qWaitFor([&] { return CountEntries("/proc/self/task") == threads_before; }, 5000))
      << CountEntries("/proc/self/task") << " threads, " << threads_before << " before";
  EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors_before);
  // Also true for an ended child that nobody waited for, so this finds zombies as well as running
  // programs.
  EXPECT_FALSE(HasChildren()) << "every launched process was waited for";
}

}  // namespace
}  // namespace tardix
