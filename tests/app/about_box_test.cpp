// The About box: its controls and texts, its keys, and where it opens.
#include "app/about_box.h"

#include <string>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "widget_kit/panel.h"
#include "widget_kit/pictures.h"

namespace tardix {
namespace {

struct ControlRow {
  const char* name;
  QRect geometry;  // an empty size: sized to its text, only the position counts
  const char* text;
  const char* tool_tip;
};

const ControlRow kControls[] = {
    {"Panel1", QRect(0, 8, 321, 217), nullptr, ""},
    {"ProgramIcon", QRect(16, 8, 33, 33), nullptr, ""},
    {"ProductName", QRect(72, 8, 0, 0), "Tardix!!!", ""},
    {"Version", QRect(136, 8, 0, 0), "Version 1.2beta", "Very Aggressive!!!!!"},
    {"Comments", QRect(56, 88, 196, 0), "Let me  Kill your CPU!!!!", ""},
    {"OKButton", QRect(119, 228, 75, 25), "OK", ""},
};

class AboutBoxControlTest : public testing::TestWithParam<ControlRow> {};

TEST_P(AboutBoxControlTest, HasItsPlaceTextAndHint) {
  const ControlRow& row = GetParam();
  TAboutBox box;
  auto* control = box.findChild<QWidget*>(QString::fromLatin1(row.name));
  ASSERT_NE(control, nullptr) << row.name;
  EXPECT_EQ(control->pos(), row.geometry.topLeft());
  if (row.geometry.width() > 0) {
    EXPECT_EQ(control->width(), row.geometry.width());
  }
  if (row.geometry.height() > 0) {
    EXPECT_EQ(control->height(), row.geometry.height());
  }
  if (row.text != nullptr) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
    EXPECT_EQ(text.toStdString(), row.text);
    // A label sized to its text shows all of it.
    if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap()) {
      EXPECT_GE(label->width(), label->sizeHint().width());
    }
  }
  EXPECT_EQ(control->toolTip().toStdString(), row.tool_tip);
}

INSTANTIATE_TEST_SUITE_P(Controls, AboutBoxControlTest, testing::ValuesIn(kControls),
                         [](const testing::TestParamInfo<ControlRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(AboutBoxTest, IsAFixedSizeDialogWithItsCaption) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About Tardix!!!"));
  EXPECT_EQ(box.size(), QSize(321, 254));
  EXPECT_EQ(box.minimumSize(), QSize(321, 254));
  EXPECT_EQ(box.maximumSize(), QSize(321, 254));
  const Qt::WindowFlags flags = box.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
}

TEST(AboutBoxTest, UsesElevenPixelTextAndNineteenPixelComments) {
  TAboutBox box;
  EXPECT_EQ(box.font().pixelSize(), 11);
  EXPECT_EQ(box.ProductName->font().pixelSize(), 11);
  EXPECT_EQ(box.OKButton->font().pixelSize(), 11);
  EXPECT_EQ(box.Comments->font().pixelSize(), 19);
}

TEST(AboutBoxTest, CommentsWrapAtTheirWidthAndGrowDownwards) {
  TAboutBox box;
  EXPECT_TRUE(box.Comments->wordWrap());
  EXPECT_EQ(box.Comments->width(), 196);
  EXPECT_GE(box.Comments->height(), 24);
  EXPECT_GE(box.Comments->height(), box.Comments->heightForWidth(196));
  // Grown downwards only, and still inside the panel.
  EXPECT_EQ(box.Comments->pos(), QPoint(56, 88));
  EXPECT_LE(box.Comments->geometry().bottom(), box.Panel1->height());
}

TEST(AboutBoxTest, ShowsTheProgramIconStretchedToItsBox) {
  TAboutBox box;
  ASSERT_FALSE(box.ProgramIcon->pixmap().isNull());
  EXPECT_TRUE(box.ProgramIcon->hasScaledContents());
  EXPECT_EQ(box.ProgramIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            ProgramIcon().pixmap(32, 32).toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied));
}

TEST(AboutBoxTest, OkIsTheDefaultButtonAndFollowsThePanelInTabOrder) {
  TAboutBox box;
  EXPECT_TRUE(box.OKButton->isDefault());
  EXPECT_EQ(box.Panel1->parentWidget(), &box);
  EXPECT_EQ(box.OKButton->parentWidget(), &box);
  // OK is the only control that takes the focus; it comes after the panel.
  bool panel_seen = false;
  bool ok_after_panel = false;
  for (QWidget* widget = box.nextInFocusChain(); widget != &box; widget = widget->nextInFocusChain()) {
    if (widget == box.Panel1) panel_seen = true;
    if (widget == box.OKButton) ok_after_panel = panel_seen;
    if (widget != box.OKButton) {
      EXPECT_EQ(widget->focusPolicy() & Qt::TabFocus, 0) << widget->objectName().toStdString();
    }
  }
  EXPECT_TRUE(ok_after_panel);
}

// Runs the box modally and, once it is up, does `act` to it. Returns what
// exec() returned, or kStillOpen when the box was still open after `act`
// (it is then closed, so that a fault cannot hang the test).
constexpr int kStillOpen = 99;

template <typename Act>
int ExecAndDo(TAboutBox& box, Act act) {
  // Timers still pending when this run ends die with `run`, so none of
  // them can reach a later run.
  QObject run;
  QTimer::singleShot(0, &run, [&] {
    act();
    QTimer::singleShot(0, &run, [&] {
      if (box.isVisible()) box.done(kStillOpen);
    });
  });
  return box.exec();
}

struct KeyRow {
  const char* name;
  Qt::Key key;
  bool to_button;  // sent to the focused OK button rather than the box
  bool closes;
};

const KeyRow kKeys[] = {
    {"ReturnOnBox", Qt::Key_Return, false, true},
    {"EnterOnBox", Qt::Key_Enter, false, true},
    {"ReturnOnOkButton", Qt::Key_Return, true, true},
    {"EscapeOnBox", Qt::Key_Escape, false, false},
    {"EscapeOnOkButton", Qt::Key_Escape, true, false},
};

class AboutBoxKeyTest : public testing::TestWithParam<KeyRow> {};

TEST_P(AboutBoxKeyTest, EnterClosesAndEscapeDoesNot) {
  const KeyRow& row = GetParam();
  TAboutBox box;
  const int result = ExecAndDo(box, [&] {
    QTest::keyClick(row.to_button ? static_cast<QWidget*>(box.OKButton) : &box, row.key);
  });
  EXPECT_EQ(result, row.closes ? int(QDialog::Accepted) : kStillOpen);
  EXPECT_FALSE(box.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, AboutBoxKeyTest, testing::ValuesIn(kKeys),
                         [](const testing::TestParamInfo<KeyRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(AboutBoxTest, OkButtonAndCloseBoxCloseIt) {
  TAboutBox box;
  EXPECT_EQ(ExecAndDo(box, [&] { QTest::mouseClick(box.OKButton, Qt::LeftButton); }),
            int(QDialog::Accepted));
  // The close box ends the modal display as well.
  EXPECT_EQ(ExecAndDo(box, [&] { box.close(); }), int(QDialog::Rejected));
  EXPECT_FALSE(box.isVisible());
}

TEST(AboutBoxTest, OpensCentredOnTheScreenThenWhereItWasLeft) {
  // A main window away from the screen's centre: the box centres on the
  // screen, not over its parent.
  QWidget main_window;
  main_window.setGeometry(0, 0, 200, 100);
  main_window.show();
  TAboutBox box(&main_window);
  QScreen* screen = main_window.screen();
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(main_window.geometry().center(), screen->geometry().center());

  box.show();
  const QPoint centre = box.frameGeometry().center();
  EXPECT_LE((centre - screen->geometry().center()).manhattanLength(), 2)
      << centre.x() << "," << centre.y();

  box.move(30, 40);  // the user moves it, then closes it
  box.hide();
  box.show();
  EXPECT_EQ(box.pos(), QPoint(30, 40));
  box.hide();
  box.show();
  EXPECT_EQ(box.pos(), QPoint(30, 40));
}

}  // namespace
}  // namespace tardix
