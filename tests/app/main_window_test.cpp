// The main window offscreen: start-up state, throttle controls, Launchbox
// toggle, texts. The processor comes from a simulation, so a window opens at
// once with a known speed.
#include "app/main_window.h"
#include "throttle/widgets/throttle_controls.h"
#include "launchbox/widgets/launchbox_controls.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "widget_kit/panel.h"
#include "cpu_id/cpu_id.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "launchbox/widgets/list_box.h"
#include "throttle/kill_thread.h"
#include "tests/support/compiled_locale.h"
#include "widget_kit/gauge.h"

namespace tardix {
namespace {

// Gives each test a freshly shown TForm1 over a simulated 1000 MHz processor, which the tests
// drive with synthetic keys and clicks and then read back through the widgets and the load
// generator. At 1000 MHz each step of the slow down factor takes 10 MHz off the virtual speed, so
// the expected labels are easy to work out. Some tests build a second window of their own, to get
// another locale or processor.
class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The default locale is shared by the whole process and some tests below switch it to German.
    // Resetting it before the window is built keeps the decimal point in the labels whatever test
    // ran earlier.
    QLocale::setDefault(QLocale::c());
    cpu_.nominal_clock_mhz = 1000;
    // Family 6, model 3: a Pentium II, which the window names.
    cpu_.leaf1.eax = SignatureEax(0, 6, 3, 4);
    form_ = std::make_unique<TForm1>(MainWindowSetup{&cpu_, /*raise_priorities=*/false});
    form_->show();
    // A failure here skips the test body, but TearDown still runs, so form_ has to be set before
    // this point.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    // A test that fails halfway can leave the load running; it is stopped here, while the window
    // still exists.
    if (form_->Throttle->KillerRunning() && form_->LoadGenerator()) form_->LoadGenerator()->Stop();
  }

  QSize ClientSize() const { return form_->centralWidget()->size(); }
  QString NumberIn(const QLabel* label) const {
    const QString text = label->text();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The text after the colon begins with a space, so section 0 is empty and section 1 is the
    // number: "Real CPU speed: 1000.00 Mhz" gives "1000.00".
    return text.mid(colon + 1).section(QLatin1Char(' '), 1, 1);
  }

  // Declared before form_ so that it is destroyed after it: the window was handed a pointer to
  // this object.
  SimulatedCpuIdSources cpu_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindow, OpensWithTheLaunchboxHiddenAndTheFactorAtZero) {
  EXPECT_EQ(ClientSize(), QSize(522, 154));
  EXPECT_TRUE(form_->Down->isVisible());
  EXPECT_TRUE(form_->Down->isEnabled());
  EXPECT_FALSE(form_->Up->isVisible());
  EXPECT_FALSE(form_->Up->isEnabled());
  EXPECT_EQ(form_->Throttle->TrackBar1->value(), 0);
  EXPECT_EQ(form_->Throttle->Gauge1->Progress(), 0);
  EXPECT_EQ(form_->LoadGenerator()->Factor(), 0);
  // The load generator exists as soon as the window opens, but suspended, so its factor can be
  // read and set before the first start.
  EXPECT_TRUE(form_->LoadGenerator()->Suspended());
  EXPECT_FALSE(form_->Throttle->KillerRunning());
  EXPECT_EQ(form_->Throttle->RealSpeedMhz, 1000.0);
  EXPECT_EQ(form_->Throttle->Label4->text(), QStringLiteral("Real CPU speed: 1000.00 Mhz"));
  EXPECT_EQ(form_->Throttle->Label5->text(), QStringLiteral("Virtual CPU speed: 1000.00 Mhz"));
  EXPECT_EQ(NumberIn(form_->Throttle->Label5), NumberIn(form_->Throttle->Label4));
  EXPECT_EQ(form_->Throttle->Label3->text(), QStringLiteral("CPU to Kill : Intel Pentium II"));
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tardix!!!"));
  EXPECT_EQ(form_->Throttle->Button1->text(), QStringLiteral("Start!!!"));
  EXPECT_TRUE(form_->Throttle->Button1->hasFocus()) << "Button1 is first in the tab order";
}

// Several rounds are run because a size that was added and taken away, and not set, could drift:
// each round must go from 154 to exactly 282 pixels in height and back.
TEST_F(MainWindow, TogglingTheLaunchboxAlternatesExactlyAndKeepsTheSelection) {
  form_->Launchbox->Launches.Append("One", "/bin/true", "10");
  // The test fills the launch list and the list box separately, keeping one row in each so that
  // row 0 stands for the same entry in both.
  form_->Launchbox->ListBox1->addItem(QStringLiteral("One"));
  form_->Launchbox->ListBox1->setCurrentRow(0);
  for (int round = 0; round < 5; ++round) {
    QTest::mouseClick(form_->Down, Qt::LeftButton);
    EXPECT_EQ(ClientSize(), QSize(522, 282)) << round;
    EXPECT_FALSE(form_->Down->isVisible());
    EXPECT_FALSE(form_->Down->isEnabled());
    EXPECT_TRUE(form_->Up->isVisible());
    EXPECT_TRUE(form_->Up->isEnabled());
    EXPECT_EQ(form_->Launchbox->ListBox1->SelectedIndex(), 0);

    QTest::mouseClick(form_->Up, Qt::LeftButton);
    EXPECT_EQ(ClientSize(), QSize(522, 154)) << round;
    EXPECT_TRUE(form_->Down->isVisible());
    EXPECT_FALSE(form_->Up->isVisible());
    EXPECT_FALSE(form_->Up->isEnabled());
    EXPECT_EQ(form_->Launchbox->ListBox1->SelectedIndex(), 0);
  }
  // The last click left the window at its small size. The list box is then merely cut off, not
  // hidden: its top is at 160, below the client height of 154. That is why it still counts as
  // enabled and as visible within the form.
  EXPECT_TRUE(form_->Launchbox->ListBox1->isEnabled()) << "the hidden Launchbox stays enabled";
  EXPECT_TRUE(form_->Launchbox->ListBox1->isVisibleTo(form_.get()));
}

TEST_F(MainWindow, UserMovesOfTheTrackBarApplyTheFactorEverywhere) {
  form_->Throttle->TrackBar1->setFocus();
  struct Step {
    Qt::Key key;
    int position;
  };
  // The steps build on each other from 0. An arrow key moves by 1 and a page key by 2, so PageUp
  // goes from 2 to 4 and PageDown from 98 to 96. The second Right is pressed at the upper end, 98,
  // and must change nothing.
  for (const Step step : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Right, 2}, Step{Qt::Key_PageUp, 4},
                          Step{Qt::Key_End, 98}, Step{Qt::Key_Right, 98}, Step{Qt::Key_PageDown, 96},
                          Step{Qt::Key_Left, 95}, Step{Qt::Key_Home, 0}}) {
    QTest::keyClick(form_->Throttle->TrackBar1, step.key);
    EXPECT_EQ(form_->Throttle->TrackBar1->value(), step.position);
    EXPECT_EQ(form_->LoadGenerator()->Factor(), step.position);
    EXPECT_EQ(form_->Throttle->Gauge1->Progress(), step.position);
  }
  QTest::keyClick(form_->Throttle->TrackBar1, Qt::Key_End);
  // At factor 98 there remains 2% of 1000 MHz, which is 20.
  EXPECT_EQ(form_->Throttle->Label5->text(), QStringLiteral("Virtual CPU speed: 20.00 Mhz"));
}

TEST_F(MainWindow, APositionSetByTheProgramChangesNothingUntilARepaintMovesTheGauge) {
  // Unlike the key presses above, setValue is not a move by the user, so the factor and the label
  // stay as they were even though the track bar itself moves.
  form_->Throttle->TrackBar1->setValue(150);
  EXPECT_EQ(form_->Throttle->TrackBar1->value(), 98) << "clamped";
  EXPECT_EQ(form_->LoadGenerator()->Factor(), 0);
  EXPECT_EQ(form_->Throttle->Gauge1->Progress(), 0);
  EXPECT_EQ(form_->Throttle->Label5->text(), QStringLiteral("Virtual CPU speed: 1000.00 Mhz"));
  // repaint paints at once, without waiting for the event loop, so the gauge can be read on the
  // next line. The checks before it ran with no event processing in between, so no queued paint
  // could have moved the gauge early.
  form_->repaint();
  EXPECT_EQ(form_->Throttle->Gauge1->Progress(), 98) << "FormPaint brings the gauge in step";
  EXPECT_EQ(form_->LoadGenerator()->Factor(), 0);
}

// Starting the load locks the launch controls, while the track bar stays usable so that the factor
// can be changed during a run. Stopping must bring back the button text, the title and the launch
// controls together.
TEST_F(MainWindow, StartAndStopToggleTheLoadAndTheLaunchControls) {
  form_->Throttle->TrackBar1->setFocus();
  QTest::keyClick(form_->Throttle->TrackBar1, Qt::Key_Right);  // factor 1: cheap
  QTest::mouseClick(form_->Throttle->Button1, Qt::LeftButton);
  EXPECT_TRUE(form_->Throttle->KillerRunning());
  EXPECT_FALSE(form_->LoadGenerator()->Suspended());
  EXPECT_EQ(form_->Throttle->Button1->text(), QStringLiteral("Stop!!!"));
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tardix!!! - Running"));
  EXPECT_FALSE(form_->Launchbox->Launch->isEnabled());
  EXPECT_FALSE(form_->Launchbox->ListBox1->isEnabled());
  EXPECT_TRUE(form_->Throttle->TrackBar1->isEnabled());

  QTest::keyClick(form_->Throttle->TrackBar1, Qt::Key_Right);
  EXPECT_EQ(form_->LoadGenerator()->Factor(), 2) << "the running load takes the new factor";

  QTest::mouseClick(form_->Throttle->Button1, Qt::LeftButton);
  EXPECT_FALSE(form_->Throttle->KillerRunning());
  EXPECT_TRUE(form_->LoadGenerator()->Suspended());
  EXPECT_EQ(form_->Throttle->Button1->text(), QStringLiteral("Start!!!"));
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tardix!!!"));
  EXPECT_TRUE(form_->Launchbox->Launch->isEnabled());
  EXPECT_TRUE(form_->Launchbox->ListBox1->isEnabled());
}

TEST_F(MainWindow, SpaceOrEnterOnTheFocusedButton1StartsAndStopsTheLoad) {
  // Return is the key on the main block and Enter the one on the keypad; Qt reports them as
  // different keys. Each key is pressed twice, so the next one begins with the load stopped again.
  // The factor stays 0 throughout.
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(form_->Throttle->Button1, key);
    EXPECT_TRUE(form_->Throttle->KillerRunning()) << key;
    QTest::keyClick(form_->Throttle->Button1, key);
    EXPECT_FALSE(form_->Throttle->KillerRunning()) << key;
  }
}

TEST_F(MainWindow, SpeedLabelsFollowTheUsersDecimalSeparator) {
  // Set before the second window is built, since its labels get their text during construction.
  // The fixture's own window was made under the C locale and is not looked at here.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TForm1 german(MainWindowSetup{&cpu_, false});
  EXPECT_EQ(german.Throttle->Label4->text(), QStringLiteral("Real CPU speed: 1000,00 Mhz"));
  german.Throttle->TrackBar1->setFocus();
  QTest::keyClick(german.Throttle->TrackBar1, Qt::Key_PageUp);
  // PageUp sets factor 2, leaving 98% of 1000 MHz.
  EXPECT_EQ(german.Throttle->Label5->text(), QStringLiteral("Virtual CPU speed: 980,00 Mhz"));
}

// Here the C library's number formatting uses a comma as well as Qt's, so text that passes through
// both could end up with a wrong or doubled separator. The test is skipped where the locale can't
// be compiled, but failing to apply a usable one is an error.
TEST_F(MainWindow, SpeedLabelsUnderAGermanCLibraryLocaleHaveOneCommaAndNoOtherSeparator) {
  testing_support::CompiledLocale german_c("de_DE", "UTF-8");
  if (!german_c.Usable()) GTEST_SKIP() << "localedef could not compile de_DE.UTF-8 (locales package missing?)";
  ASSERT_TRUE(german_c.Apply());
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TForm1 german(MainWindowSetup{&cpu_, false});
  EXPECT_EQ(german.Throttle->Label4->text(), QStringLiteral("Real CPU speed: 1000,00 Mhz"));
  german.Throttle->TrackBar1->setFocus();
  struct Row {
    Qt::Key key;
    const char* text;
  };
  // Factors 1, 98 and 0 leave 990, 20 and 1000 MHz. The last has four digits, where a thousands
  // separator would show up as "1.000,00".
  for (const Row row : {Row{Qt::Key_Right, "Virtual CPU speed: 990,00 Mhz"},
                        Row{Qt::Key_End, "Virtual CPU speed: 20,00 Mhz"},
                        Row{Qt::Key_Home, "Virtual CPU speed: 1000,00 Mhz"}}) {
    QTest::keyClick(german.Throttle->TrackBar1, row.key);
    EXPECT_EQ(german.Throttle->Label5->text(), QString::fromLatin1(row.text));
  }
}

TEST_F(MainWindow, AssistiveTechnologyReadsTheGaugeAsTheFactorInPercent) {
  QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(form_->Throttle->Gauge1);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
  EXPECT_EQ(gauge->text(QAccessible::Description), QStringLiteral("This is the % of slow down"));
  // Checked with the fatal form because the loop below calls through this pointer.
  ASSERT_NE(gauge->valueInterface(), nullptr);
  form_->Throttle->TrackBar1->setFocus();
  // The presses add up, giving factors 1, 11 and 61, all below the limit of 98. The interface is
  // fetched once and read after each change, so it has to report the gauge's present value and not
  // a stored one.
  for (const int presses : {1, 10, 50}) {
    for (int i = 0; i < presses; ++i) QTest::keyClick(form_->Throttle->TrackBar1, Qt::Key_Right);
    const int factor = form_->Throttle->TrackBar1->value();
    EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), factor);
    EXPECT_EQ(gauge->text(QAccessible::Value), QString::number(factor) + QLatin1Char('%'));
  }
}

TEST_F(MainWindow, AnUnknownSpeedShowsZeroInBothLabels) {
  // Declared before the window that points to it, so it outlives that window.
  SimulatedCpuIdSources unknown;  // no time-stamp counter, no nominal clock
  TForm1 form(MainWindowSetup{&unknown, false});
  EXPECT_EQ(form.Throttle->Label4->text(), QStringLiteral("Real CPU speed: 0.00 Mhz"));
  EXPECT_EQ(form.Throttle->Label5->text(), QStringLiteral("Virtual CPU speed: 0.00 Mhz"));
}

// In a row, a null text means that the text is not compared, while "" demands an empty one. A null
// hint does demand something: the widget must have no tooltip.
TEST_F(MainWindow, TextsHintsAndTabOrderAreTheWindowsOwn) {
  struct Row {
    QWidget* widget;
    const char* text;
    const char* hint;
  };
  auto* f = form_.get();
  const Row rows[] = {
      {f->Throttle->Label1, "Slow down factor ", nullptr},
      {f->Throttle->Gauge1, nullptr, "This is the % of slow down"},
      {f->Throttle->Label3, nullptr, "Your CPU !"},
      {f->Throttle->Label4, nullptr, "Mhz of your cpu"},
      {f->Throttle->Label5, nullptr, "Remaining Mhz "},
      {f->Throttle->Button1, "Start!!!", "Press this to start/stop Tardix"},
      {f->Throttle->TrackBar1, nullptr, "Use the trackbar to select the slow down factor"},
      {f->Down, "", "Show Launchbox"},
      {f->Up, "", "Hide Launchbox"},
      {f->Launchbox->ListBox1, nullptr, "Double click to launch an application!"},
      {f->Launchbox->Add, "Add", "Add a new application"},
      {f->Launchbox->Remove, "Remove", "Remove the selected application"},
      {f->Launchbox->Propertybutton, "Properties", "Path,Name and launch speed of selected application"},
      {f->Launchbox->Launch, "Launch", "Launch the selected application!!"},
  };
  for (const Row& row : rows) {
    const QString name = row.widget->objectName();
    EXPECT_EQ(row.widget->toolTip(), row.hint ? QString::fromUtf8(row.hint) : QString()) << name.toStdString();
    if (row.text == nullptr) continue;
    // Text is read through the label or button class, so rows for other kinds of widget, such as
    // the gauge, carry a null text.
    if (auto* label = qobject_cast<QLabel*>(row.widget)) {
      EXPECT_EQ(label->text(), QString::fromUtf8(row.text)) << name.toStdString();
    } else if (auto* button = qobject_cast<QPushButton*>(row.widget)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(row.text)) << name.toStdString();
    }
  }
  // Qt passes a tooltip request from a widget without a hint on to its parent, so a hint on a
  // panel would also appear over children that have none.
  for (QWidget* panel : {static_cast<QWidget*>(f->Throttle->panel1), static_cast<QWidget*>(f->Throttle->Panel2), static_cast<QWidget*>(f->Throttle->Panel3)}) {
    EXPECT_TRUE(panel->toolTip().isEmpty());
  }
  EXPECT_EQ(f->Help->title(), QStringLiteral("Help"));
  EXPECT_EQ(f->About1->text(), QStringLiteral("About"));

  // Tab from Button1 visits the controls in the window's order (Up is hidden).
  const QWidget* expected[] = {f->Launchbox->Add, f->Launchbox->Remove, f->Launchbox->Propertybutton, f->Launchbox->Launch, f->Launchbox->ListBox1, f->Throttle->TrackBar1, f->Down, f->Throttle->Button1};
  f->Throttle->Button1->setFocus();
  QWidget* focus = f->Throttle->Button1;
  for (const QWidget* next : expected) {
    // The chain links all widgets of the window in a ring, including those that Tab never stops
    // at, so the inner loop moves on to the next one that takes Tab focus, is enabled and is not
    // hidden. It is bound to end, since Button1 itself qualifies. The launch controls count as
    // visible although the small window cuts them off.
    focus = focus->nextInFocusChain();
    while (!(focus->focusPolicy() & Qt::TabFocus) || !focus->isEnabled() || !focus->isVisibleTo(f)) focus = focus->nextInFocusChain();
    EXPECT_EQ(focus, next) << focus->objectName().toStdString();
  }
}

TEST_F(MainWindow, GeometryFollowsTheLayoutAt96Dpi) {
  struct Row {
    QWidget* widget;
    QRect geometry;
  };
  auto* f = form_.get();
  // Positions are relative to each widget's parent, so Gauge1 at 16, 40 is measured inside its
  // panel. Down and Up have the same rectangle because only one of them shows at a time. The list
  // box ends at 160 + 121 = 281, just within the opened height of 282.
  const Row rows[] = {
      {f->Throttle->panel1, {0, 0, 129, 81}},       {f->Throttle->Label1, {16, 16, 104, 16}},   {f->Throttle->Gauge1, {16, 40, 97, 25}},
      {f->Throttle->Panel2, {136, 8, 385, 73}},     {f->Throttle->Button1, {304, 24, 65, 25}},  {f->Throttle->Panel3, {0, 88, 481, 65}},
      {f->Throttle->TrackBar1, {8, 8, 465, 33}},    {f->Down, {488, 88, 33, 65}},     {f->Up, {488, 88, 33, 65}},
      {f->Launchbox->ListBox1, {0, 160, 433, 121}},  {f->Launchbox->Add, {440, 160, 81, 25}},     {f->Launchbox->Remove, {440, 192, 81, 25}},
      {f->Launchbox->Propertybutton, {441, 224, 81, 25}}, {f->Launchbox->Launch, {440, 256, 81, 25}},
  };
  for (const Row& row : rows) EXPECT_EQ(row.widget->geometry(), row.geometry) << row.widget->objectName().toStdString();
  // These three labels are held to a position only, leaving their size free.
  EXPECT_EQ(f->Throttle->Label3->pos(), QPoint(8, 11));
  EXPECT_EQ(f->Throttle->Label4->pos(), QPoint(8, 32));
  EXPECT_EQ(f->Throttle->Label5->pos(), QPoint(8, 48));
  // pixelSize gives -1 for a font that was set in points, so these checks also require sizes in
  // pixels, which do not change with the screen's resolution.
  EXPECT_EQ(f->Throttle->Label1->font().pixelSize(), 13);
  EXPECT_EQ(f->Throttle->Label3->font().pixelSize(), 13);
  EXPECT_EQ(f->Throttle->Label4->font().pixelSize(), 11);
  EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(f->minimumSize(), f->maximumSize()) << "fixed size";
}

}  // namespace
}  // namespace tardix
