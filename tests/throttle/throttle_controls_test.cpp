// The Start/Stop button when the load cannot be halted: the window keeps
// showing the load running, and the next press stops it once it can.
#include <gtest/gtest.h>

#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "throttle/widgets/throttle_controls.h"
#include "launchbox/widgets/launchbox_controls.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "launchbox/widgets/list_box.h"
#include "platform/processors.h"
#include "tests/support/refusing_suspend_sender.h"
#include "throttle/kill_thread.h"

namespace tardix {
namespace {

TEST(ThrottleControls, AStopThatCannotHaltTheLoadKeepsTheRunningStateShown) {
  // Fixes the locale, so number formatting does not depend on the machine's settings.
  QLocale::setDefault(QLocale::c());
  SimulatedCpuIdSources cpu;
  cpu.nominal_clock_mhz = 1000;
  // Declared before the form, which owns the load generator holding this sender's address, so the
  // sender outlives it.
  RefusingSuspendSender sender;
  TForm1 form(MainWindowSetup{&cpu, /*raise_priorities=*/false});
  form.UseLoadGenerator(std::make_unique<TKillThread>(platform::AllowedProcessors(), &sender));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  QTest::mouseClick(form.Throttle->Button1, Qt::LeftButton);
  ASSERT_TRUE(form.Throttle->KillerRunning());
  // Refusal begins only after the start has succeeded, so the next press fails at halting the load
  // and nothing earlier.
  sender.refuse = true;
  QTest::mouseClick(form.Throttle->Button1, Qt::LeftButton);
  EXPECT_TRUE(form.Throttle->KillerRunning());
  // The load generator itself has to agree with the window: neither may claim a halt that did not
  // happen.
  EXPECT_FALSE(form.LoadGenerator()->Suspended());
  EXPECT_EQ(form.Throttle->Button1->text(), QStringLiteral("Stop!!!"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tardix!!! - Running"));
  // Launching stays locked as during any run, since the load was not stopped.
  EXPECT_FALSE(form.Launchbox->Launch->isEnabled());
  EXPECT_FALSE(form.Launchbox->ListBox1->isEnabled());

  // Because the state stayed at running, the same button still means stop. Had the failed press
  // switched it to stopped, this one would ask for a start.
  sender.refuse = false;
  QTest::mouseClick(form.Throttle->Button1, Qt::LeftButton);
  EXPECT_FALSE(form.Throttle->KillerRunning());
  EXPECT_TRUE(form.LoadGenerator()->Suspended());
  EXPECT_EQ(form.Throttle->Button1->text(), QStringLiteral("Start!!!"));
  EXPECT_TRUE(form.Launchbox->Launch->isEnabled());
  EXPECT_TRUE(form.Launchbox->ListBox1->isEnabled());
}

}  // namespace
}  // namespace tardix
