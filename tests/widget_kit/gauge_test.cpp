// The gauge as assistive technology reads it: a progress bar whose value and
// text are the shown percentage, described by its hint.
#include "widget_kit/gauge.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QGuiApplication>
#include <QTest>

namespace tardix {
namespace {

TEST(GaugeAccessibility, IsAProgressBarWithTheShownPercentageAsValueAndText) {
  TGauge gauge;
  gauge.setToolTip(QStringLiteral("This is the % of slow down"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&gauge);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("This is the % of slow down"));
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);

  const struct {
    const char* what;
    int set;
    int shown;
  } rows[] = {{"zero", 0, 0}, {"a middle value", 42, 42}, {"the track bar's top", 98, 98},
              {"full", 100, 100}, {"above the range is full", 150, 100}, {"below is empty", -3, 0}};
  for (const auto& row : rows) {
    gauge.SetProgress(row.set);
    const QString text = QString::number(row.shown) + QLatin1Char('%');
    EXPECT_EQ(value->currentValue().toInt(), row.shown) << row.what;
    EXPECT_EQ(accessible->text(QAccessible::Value), text) << row.what;
    EXPECT_EQ(accessible->text(QAccessible::Name), text) << row.what;
  }

  value->setCurrentValue(7);
  EXPECT_EQ(gauge.Progress(), 0) << "assistive technology cannot move the gauge";
}

TEST(GaugeAccessibility, AGivenAccessibleNameTakesPrecedenceOverThePercentage) {
  TGauge gauge;
  gauge.setAccessibleName(QStringLiteral("Slow down"));
  gauge.SetProgress(30);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&gauge);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Slow down"));
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("30%"));
}

// Records the value changes the gauge reports while assistive technology
// listens.
struct ValueChanges {
  static inline std::vector<std::pair<QObject*, int>> seen;
  static void Record(QAccessibleEvent* event) {
    if (event->type() != QAccessible::ValueChanged) return;
    seen.emplace_back(event->object(), static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt());
  }
};

TEST(GaugeAccessibility, ReportsEachChangeOfTheShownValue) {
  TGauge gauge;
  const bool was_active = QAccessible::isActive();
  QAccessible::setActive(true);  // as when a screen reader is listening
  // A platform's accessibility bridge (xcb's AT-SPI one) connects to its bus
  // on a later turn of the event loop; the offscreen platform has none.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
  }
  if (!QAccessible::isActive()) {
    GTEST_SKIP() << "this Qt platform (" << qPrintable(QGuiApplication::platformName())
                 << ") has no accessibility bridge to switch on, so no change is delivered";
  }
  QAccessible::installUpdateHandler(&ValueChanges::Record);
  ValueChanges::seen.clear();
  gauge.SetProgress(10);
  gauge.SetProgress(10);   // unchanged: nothing to report
  gauge.SetProgress(500);  // stored as 100
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::setActive(was_active);
  const std::vector<std::pair<QObject*, int>> expected{{&gauge, 10}, {&gauge, 100}};
  EXPECT_EQ(ValueChanges::seen, expected);
}

}  // namespace
}  // namespace tardix
