// Closing the main window ends the process with exit code 0 and writes
// nothing, whether the load is stopped or running. The window runs in a
// child: this test binary re-runs itself for one disabled test that closes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "throttle/widgets/throttle_controls.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

// The child: a window in the current directory, the load started when
// TARDIX_CLOSE_WITH_LOAD is set, then a close as from the close box.
TEST(CloseChild, DISABLED_OpenThenClose) {
  SimulatedCpuIdSources cpu;
  cpu.nominal_clock_mhz = 1000;
  auto* form = new TForm1(MainWindowSetup{&cpu, /*raise_priorities=*/false});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  if (qEnvironmentVariableIsSet("TARDIX_CLOSE_WITH_LOAD")) {
    form->Throttle->TrackBar1->setFocus();
    QTest::keyClick(form->Throttle->TrackBar1, Qt::Key_PageUp);  // factor 2
    form->Throttle->Button1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->LoadGenerator()->CyclesCompleted() > 0; }, 5000));
  }
  form->close();
  ADD_FAILURE() << "close returned instead of ending the process";
  _exit(3);
}

// Runs the child in an empty folder; returns its exit status.
int RunChild(bool with_load, const QString& folder) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.toLocal8Bit().constData()) != 0) _exit(90);
    if (with_load) setenv("TARDIX_CLOSE_WITH_LOAD", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl("/proc/self/exe", "close_test", "--gtest_also_run_disabled_tests",
          "--gtest_filter=CloseChild.DISABLED_OpenThenClose", static_cast<char*>(nullptr));
    _exit(91);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(Close, EndsTheProcessWithCodeZeroAndWritesNothing) {
  for (const bool with_load : {false, true}) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const int status = RunChild(with_load, folder.path());
    ASSERT_TRUE(WIFEXITED(status)) << (with_load ? "running" : "stopped");
    EXPECT_EQ(WEXITSTATUS(status), 0) << (with_load ? "running" : "stopped");
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "closing wrote a file";
  }
}

}  // namespace
}  // namespace tardix
