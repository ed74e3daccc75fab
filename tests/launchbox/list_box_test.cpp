// The Launchbox's list box on its own: what presses in its empty part do to
// the selection, and which double-clicks it reports.
#include "launchbox/widgets/list_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace tardix {
namespace {

// A double-click as the window system delivers it: press, release, then a
// second press that Qt turns into a double-click event, and its release.
// QTest::mouseDClick sends the double-click event alone.
void RealDoubleClick(QWidget* widget, QPoint at) {
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  // The event carries the position twice, local to the widget and on the screen. The left button
  // is named both as the one that caused the event and as one held down, since the release only
  // follows below.
  QMouseEvent double_click(QEvent::MouseButtonDblClick, QPointF(at), widget->mapToGlobal(QPointF(at)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the event before it returns, so an event on the stack is enough.
  QApplication::sendEvent(widget, &double_click);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

class ListBoxTest : public testing::Test {
 protected:
  // The size leaves room below the three items, which the tests need for an empty part. The list
  // is shown and exposed first, so that its items have been laid out when their positions are
  // asked for.
  void SetUp() override {
    list_.resize(200, 120);
    for (const char* name : {"One", "Two", "Three"}) list_.addItem(QString::fromLatin1(name));
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }

  // In viewport coordinates, 10 pixels above the lower edge: a viewport 116 high gives y = 106.
  // The mouse events must go to the viewport too, not to the list.
  QPoint EmptyPart() const { return {40, list_.viewport()->height() - 10}; }
  QPoint ItemCentre(int row) const { return list_.visualItemRect(list_.item(row)).center(); }

  TListBox list_;
};

TEST_F(ListBoxTest, PressesInTheEmptyPartKeepTheSelection) {
  // With a large font the three items could reach down to this point, and the clicks below would
  // then test the wrong thing.
  ASSERT_FALSE(list_.indexAt(EmptyPart()).isValid()) << "the point must lie below the items";
  const struct {
    const char* what;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
  } rows[] = {{"left click", Qt::LeftButton, {}},
              {"right click", Qt::RightButton, {}},
              {"control click", Qt::LeftButton, Qt::ControlModifier},
              {"shift click", Qt::LeftButton, Qt::ShiftModifier}};
  for (const auto& row : rows) {
    // Set again for each row, so that one click that did change the selection does not also fail
    // the next rows.
    list_.setCurrentRow(1);
    QTest::mouseClick(list_.viewport(), row.button, row.modifiers, EmptyPart());
    EXPECT_EQ(list_.SelectedIndex(), 1) << row.what;
  }
  list_.setCurrentRow(2);
  RealDoubleClick(list_.viewport(), EmptyPart());
  EXPECT_EQ(list_.SelectedIndex(), 2) << "double-click";
}

// The counterpart of the test above: a list that ignored all presses would pass that one and fail
// here.
TEST_F(ListBoxTest, PressesOnAnItemStillSelectIt) {
  list_.setCurrentRow(0);
  QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, ItemCentre(2));
  EXPECT_EQ(list_.SelectedIndex(), 2);
  QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, ItemCentre(1));
  EXPECT_EQ(list_.SelectedIndex(), 1);
}

TEST_F(ListBoxTest, ReportsLeftDoubleClicksOnItemsAndOnTheEmptyPart) {
  QSignalSpy double_clicked(&list_, &TListBox::DoubleClicked);
  list_.setCurrentRow(0);
  const struct {
    const char* what;
    Qt::MouseButton button;
    QPoint at;
    int reports;
  } rows[] = {{"on an item", Qt::LeftButton, ItemCentre(1), 1},
              {"in the empty part", Qt::LeftButton, EmptyPart(), 1},
              {"with the right button", Qt::RightButton, EmptyPart(), 0}};
  for (const auto& row : rows) {
    // The spy keeps adding up reports, so it is emptied before each row to count that row alone.
    double_clicked.clear();
    QTest::mouseDClick(list_.viewport(), row.button, {}, row.at);
    EXPECT_EQ(double_clicked.count(), row.reports) << row.what;
  }
  // The selection began at row 0, the double-click on the item moved it to 1, and the two in the
  // empty part left it there.
  EXPECT_EQ(list_.SelectedIndex(), 1) << "the empty part left the selection to the item";

  double_clicked.clear();
  RealDoubleClick(list_.viewport(), EmptyPart());
  // The sequence holds two presses and two releases besides the double-click, yet must give one
  // report, not several.
  EXPECT_EQ(double_clicked.count(), 1) << "the full press, release, double-click sequence";
  EXPECT_EQ(list_.SelectedIndex(), 1);
}

}  // namespace
}  // namespace tardix
