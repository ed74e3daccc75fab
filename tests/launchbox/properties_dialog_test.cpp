// TProperties on its own: its layout, spin button, OK, Cancel and the path
// double-click, with a recording launch list in place of the main window.
#include "launchbox/widgets/properties_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "launchbox/widgets/open_dialog.h"
#include "launchbox/widgets/spin_button.h"
#include "tests/launchbox/modal_driver.h"
#include "widget_kit/gauge.h"

namespace tardix {
namespace {

using testing_support::WhenModal;

// The defaulted comparison lets whole vectors of entries be compared in one expectation.
struct Entry {
  std::string name, path, factor;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it in failure messages, in place of
// a dump of the object's bytes.
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << "{" << testing::PrintToString(entry.name) << ", " << testing::PrintToString(entry.path)
       << ", " << testing::PrintToString(entry.factor) << "}";
}

// Stands in for the owner of the launch list and only notes what the dialog asks of it: entries
// added, entries replaced and at which index, and the number of saves. An append or a replacement
// does not count as a save, so the tests can tell the two apart.
class RecordingList : public PropertiesOwner {
 public:
  explicit RecordingList(QWidget* parent) : open_dialog(parent) {}

  int SelectedIndex() const override { return selected; }
  void AppendEntry(std::string name, std::string path, std::string factor) override {
    appended.push_back({name, path, factor});
  }
  void ReplaceEntry(int index, std::string name, std::string path, std::string factor) override {
    replaced_at.push_back(index);
    replaced.push_back({name, path, factor});
  }
  void SaveLaunchList() override { ++saves; }
  // Hands out the same dialog each time, so a file chosen in one run of the properties dialog is
  // still remembered in the next.
  TOpenDialog* OpenDialog() override { return &open_dialog; }

  int selected = -1;
  std::vector<Entry> appended;
  std::vector<int> replaced_at;
  std::vector<Entry> replaced;
  int saves = 0;
  TOpenDialog open_dialog;
};

// The widget that Tab moves to from `from`, as QWidget::focusNextChild
// chooses it: the next in the focus chain that takes focus by Tab.
QWidget* NextTabStop(QWidget* from) {
  // The focus chain is a ring, so coming back to the start means that no other widget takes Tab,
  // and the result is null.
  for (QWidget* next = from->nextInFocusChain(); next != from; next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabled()) return next;
  }
  return nullptr;
}

class PropertiesDialogTest : public testing::Test {
 protected:
  // The tests add a new entry unless they say otherwise; those for an edited entry clear this mark
  // themselves and set the selected index.
  void SetUp() override { dialog_.AddingNew = true; }

  // Opens the dialog modally with `name`, `path` and `factor`, runs `act`
  // in it, and returns when it has closed (failing if `act` left it open).
  void Run(const std::string& name, const std::string& path, int factor,
           std::function<void(TProperties&)> act) {
    dialog_.SetName(name);
    dialog_.SetPath(path);
    dialog_.Gauge1->SetProgress(factor);
    // Queued before ShowModal, which blocks until the dialog closes. The action then runs inside
    // the dialog's own event loop.
    WhenModal([this, act](QWidget* modal) {
      ASSERT_EQ(modal, &dialog_);
      act(dialog_);
      if (dialog_.isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        // Closes the dialog after the failure is noted, because ShowModal would otherwise never
        // return and the test would hang.
        dialog_.reject();
      }
    });
    dialog_.ShowModal(list_);
    EXPECT_FALSE(dialog_.isVisible());
  }

  // Must stay first. Members are destroyed in reverse order, so the dialogs built on this widget
  // go before it; a Qt parent that went first would delete children that are members, not heap
  // objects.
  QWidget parent_;
  TProperties dialog_{&parent_};
  RecordingList list_{&parent_};
};

TEST_F(PropertiesDialogTest, LayoutAsDesigned) {
  EXPECT_EQ(dialog_.windowTitle(), "Properties");
  EXPECT_EQ(dialog_.size(), QSize(228, 201));
  const struct {
    const char* name;
    QRect geometry;
    const char* text;  // a label's or button's text, or nullptr
  } rows[] = {
      {"Label3", {8, 8, 84, 13}, "Application name:"},
      {"txtName", {8, 24, 217, 21}, nullptr},
      {"Label1", {8, 56, 79, 13}, "Application path:"},
      {"txtPath", {8, 72, 217, 21}, nullptr},
      {"Label2", {8, 104, 88, 13}, "Slow down factor :"},
      {"SpinButton1", {8, 120, 49, 33}, nullptr},
      {"Gauge1", {64, 120, 161, 33}, nullptr},
      {"btnOk", {8, 168, 81, 25}, "OK"},
      {"btnCancel", {144, 168, 81, 25}, "Cancel"},
  };
  for (const auto& row : rows) {
    // Looked up by object name, so the names in the table are part of what is tested, along with
    // place and size.
    auto* widget = dialog_.findChild<QWidget*>(row.name);
    ASSERT_NE(widget, nullptr) << row.name;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // A label keeps its place and height and is at least as wide as laid
      // out, wider where the font needs it to show the whole text.
      EXPECT_EQ(widget->pos(), row.geometry.topLeft()) << row.name;
      EXPECT_EQ(widget->height(), row.geometry.height()) << row.name;
      EXPECT_GE(widget->width(), row.geometry.width()) << row.name;
      EXPECT_GE(widget->width(), label->sizeHint().width()) << row.name << " clips its text";
      EXPECT_EQ(label->text(), row.text);
      // Labels are done here, as the exact comparison below would fail for a label widened to fit
      // its font. Label3, laid out 84 wide, may be 100 wide but not 80.
      continue;
    }
    EXPECT_EQ(widget->geometry(), row.geometry) << row.name;
    if (row.text == nullptr) continue;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), row.text);
      EXPECT_FALSE(button->icon().isNull()) << row.name;
    }
  }
  EXPECT_TRUE(dialog_.btnOk->isDefault());
  EXPECT_EQ(dialog_.Gauge1->MinValue(), 0);
  EXPECT_EQ(dialog_.Gauge1->MaxValue(), 100);
}

TEST_F(PropertiesDialogTest, HasASizeableFrameWithSystemMenuMinimiseAndMaximiseBoxes) {
  const Qt::WindowFlags flags = dialog_.windowFlags();
  // The window type shares one field of bits with other types, so it is masked out and compared
  // whole; testing for single bits could also match another type.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << "still a dialog of the main window";
  const struct {
    const char* what;
    Qt::WindowType hint;
  } rows[] = {{"title", Qt::WindowTitleHint},
              {"system menu", Qt::WindowSystemMenuHint},
              {"minimise box", Qt::WindowMinimizeButtonHint},
              {"maximise box", Qt::WindowMaximizeButtonHint},
              {"close box", Qt::WindowCloseButtonHint}};
  for (const auto& row : rows) EXPECT_TRUE(flags.testFlag(row.hint)) << row.what;
  EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
  // Equal minimum and maximum sizes would fix the window's size whatever its flags say.
  EXPECT_NE(dialog_.minimumSize(), dialog_.maximumSize()) << "the frame is sizeable";
  EXPECT_EQ(dialog_.size(), QSize(228, 201)) << "the flags leave the designed size";
  EXPECT_EQ(dialog_.pos(), QPoint(334, 169)) << "and the designed position";
}

TEST_F(PropertiesDialogTest, SpinButtonRepeatsAndTakesNoFocus) {
  for (QToolButton* arrow : {dialog_.SpinButton1->UpButton(), dialog_.SpinButton1->DownButton()}) {
    EXPECT_TRUE(arrow->autoRepeat());
    EXPECT_EQ(arrow->autoRepeatDelay(), 400);
    EXPECT_EQ(arrow->autoRepeatInterval(), 100);
    EXPECT_EQ(arrow->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(arrow->icon().isNull());
  }
  // Checked on the spin button as well as on its two arrows, since any of the three could
  // otherwise become a stop between the path and OK.
  EXPECT_EQ(dialog_.SpinButton1->focusPolicy(), Qt::NoFocus);
  // Tab goes name, path, OK, Cancel: past the spin button.
  EXPECT_EQ(NextTabStop(dialog_.txtName), dialog_.txtPath);
  EXPECT_EQ(NextTabStop(dialog_.txtPath), dialog_.btnOk);
  EXPECT_EQ(NextTabStop(dialog_.btnOk), dialog_.btnCancel);
}

// The arrows move within 1 to 98: down leaves any value at 1 or below alone, and up any value at
// 98 or above. So 2 goes to 1 and 1 stays, 97 goes to 98 and 98 stays. The values 0, 99 and 100
// can be set from outside but not reached with the arrows, though an arrow can still lead away
// from 0 and 100.
TEST_F(PropertiesDialogTest, SpinButtonEdges) {
  const struct {
    const char* what;
    int start;
    bool up;
    int result;
  } rows[] = {
      {"DownAtOneStays", 1, false, 1},   {"DownAtZeroStays", 0, false, 0},
      {"DownFromTwo", 2, false, 1},      {"DownFromHundred", 100, false, 99},
      {"UpFromZero", 0, true, 1},        {"UpFromNinetySeven", 97, true, 98},
      {"UpAtNinetyEightStays", 98, true, 98}, {"UpAtNinetyNineStays", 99, true, 99},
      {"UpAtHundredStays", 100, true, 100},
  };
  dialog_.show();
  for (const auto& row : rows) {
    dialog_.Gauge1->SetProgress(row.start);
    QToolButton* arrow = row.up ? dialog_.SpinButton1->UpButton() : dialog_.SpinButton1->DownButton();
    // A click presses and releases at once, well before the repeat delay, so it makes one step at
    // most.
    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_EQ(dialog_.Gauge1->Progress(), row.result) << row.what;
  }
  dialog_.hide();
}

// A held arrow steps on the press, repeats while held and adds nothing on
// the release. Only the order is asserted, not how long the repeat took.
TEST_F(PropertiesDialogTest, AHeldArrowStepsOnThePressThenRepeatsAndNotOnTheRelease) {
  const struct {
    const char* what;
    bool up;
    int start;
    int step;
  } rows[] = {{"Up", true, 10, 1}, {"Down", false, 50, -1}};
  dialog_.show();
  // The repeat depends on timers and on the arrow being held, so the window must really be up
  // before the press.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  for (const auto& row : rows) {
    dialog_.Gauge1->SetProgress(row.start);
    QToolButton* arrow = row.up ? dialog_.SpinButton1->UpButton() : dialog_.SpinButton1->DownButton();
    QTest::mousePress(arrow, Qt::LeftButton);
    EXPECT_EQ(dialog_.Gauge1->Progress(), row.start + row.step) << row.what << ": the press steps";
    // Waits by running the event loop, which lets the repeat timer fire. For Up the value goes
    // from 10 to 11 on the press and to 12 on the first repeat; for Down from 50 to 49 and then
    // 48.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_.Gauge1->Progress() == row.start + 2 * row.step; }, 5000))
        << row.what << ": held, it repeats";
    EXPECT_TRUE(arrow->isDown()) << row.what << ": the repeat came while the arrow was held";
    QTest::mouseRelease(arrow, Qt::LeftButton);
    // Read after the release, as the number of repeats by then depends on timing; only a later
    // change counts as a failure.
    const int at_release = dialog_.Gauge1->Progress();
    QTest::qWait(TSpinButton::kRepeatDelayMs);
    EXPECT_EQ(dialog_.Gauge1->Progress(), at_release) << row.what << ": the release and after add nothing";
  }
  dialog_.hide();
}

TEST_F(PropertiesDialogTest, APressDraggedOffTheArrowKeepsItsStepAndStopsRepeating) {
  dialog_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  dialog_.Gauge1->SetProgress(10);
  QToolButton* arrow = dialog_.SpinButton1->UpButton();
  QTest::mousePress(arrow, Qt::LeftButton);
  EXPECT_EQ(dialog_.Gauge1->Progress(), 11);
  // The point lies 40 pixels beyond the arrow's lower right corner, with the button still held.
  QTest::mouseMove(arrow, QPoint(arrow->width() + 40, arrow->height() + 40));
  EXPECT_FALSE(arrow->isDown()) << "off the arrow, it is up";
  // Long enough for a held arrow to have repeated, so an unchanged 11 shows that the repeat has
  // stopped and not merely that it was still to come.
  QTest::qWait(TSpinButton::kRepeatDelayMs + 2 * TSpinButton::kRepeatIntervalMs);
  EXPECT_EQ(dialog_.Gauge1->Progress(), 11) << "no repeat off the arrow";
  QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(arrow->width() + 40, arrow->height() + 40));
  EXPECT_EQ(dialog_.Gauge1->Progress(), 11) << "a release off the arrow takes nothing back";
  dialog_.hide();
}

TEST_F(PropertiesDialogTest, AssistiveTechnologyReadsTheFactorGaugeAsItChanges) {
  // Fetched once, before the value changes, so the readings below must follow the gauge and not a
  // value taken when the interface was made.
  QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(dialog_.Gauge1);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
  ASSERT_NE(gauge->valueInterface(), nullptr);
  dialog_.show();
  dialog_.Gauge1->SetProgress(97);
  QTest::mouseClick(dialog_.SpinButton1->UpButton(), Qt::LeftButton);
  // The number and both texts are read after a click has moved the gauge from 97 to 98, so a text
  // that was not refreshed would still say 97.
  EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), 98);
  EXPECT_EQ(gauge->text(QAccessible::Value), QStringLiteral("98%"));
  EXPECT_EQ(gauge->text(QAccessible::Name), QStringLiteral("98%"));
  dialog_.hide();
}

TEST_F(PropertiesDialogTest, OkForANewEntryAppendsAndSaves) {
  Run("tool.beta", "/opt/tool.beta.exe", 0, [](TProperties& d) {
    // One step from 0 gives 1, which the list receives as the text "1". This shows that OK takes
    // the factor from the gauge as it stands, not as it was when the dialog opened.
    QTest::mouseClick(d.SpinButton1->UpButton(), Qt::LeftButton);
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(list_.appended, (std::vector<Entry>{{"tool.beta", "/opt/tool.beta.exe", "1"}}));
  EXPECT_TRUE(list_.replaced.empty());
  EXPECT_EQ(list_.saves, 1);
}

TEST_F(PropertiesDialogTest, OkForAnEditedEntryReplacesTheSelectedOne) {
  // AddingNew decides between adding and replacing, and the index comes from the owner's
  // SelectedIndex, here 2. The factor 100 is stored as it is, although the arrows cannot reach it.
  dialog_.AddingNew = false;
  list_.selected = 2;
  Run("Editor", "/usr/bin/ed", 100, [](TProperties& d) {
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
  });
  EXPECT_TRUE(list_.appended.empty());
  EXPECT_EQ(list_.replaced_at, std::vector<int>{2});
  EXPECT_EQ(list_.replaced, (std::vector<Entry>{{"Editor", "/usr/bin/ed", "100"}}));
  EXPECT_EQ(list_.saves, 1);
}

TEST_F(PropertiesDialogTest, EmptyFieldStoresNothingButStillSaves) {
  const struct {
    const char* what;
    // A pointer to the member, so that the same test body can clear either field.
    QLineEdit* TProperties::*field;
  } rows[] = {{"EmptyName", &TProperties::txtName}, {"EmptyPath", &TProperties::txtPath}};
  for (const auto& row : rows) {
    list_.appended.clear();
    list_.saves = 0;
    Run("n", "/p", 5, [&row](TProperties& d) {
      (d.*row.field)->clear();
      QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(list_.appended.empty()) << row.what;
    // An empty field holds back the entry but not the save, unlike a line break, which holds back
    // both.
    EXPECT_EQ(list_.saves, 1) << row.what;
  }
}

TEST_F(PropertiesDialogTest, BlanksAreTextAndStoredUntrimmed) {
  // A name of three blanks is not empty, so it is stored, and the blanks around the path stay too.
  Run("   ", " /p ", 5, [](TProperties& d) { QTest::mouseClick(d.btnOk, Qt::LeftButton); });
  EXPECT_EQ(list_.appended, (std::vector<Entry>{{"   ", " /p ", "5"}}));
}

TEST_F(PropertiesDialogTest, UnchangedFieldsKeepTheirBytesChangedOnesAreEncoded) {
  const std::string name = "Jeu \xe9t\xe9";    // Latin-1 bytes, invalid in UTF-8
  const std::string path = "/opt/\xff\xfe/run";
  Run(name, path, 5, [](TProperties& d) {
    // What counts is whether the text differs from the one shown at first: setting the same text
    // again must still give back the Latin-1 bytes, which could not be rebuilt from the text.
    d.txtName->setText(d.txtName->text());  // set again, still the same text
    d.txtPath->end(false);
    d.txtPath->insert(QString::fromUtf8("\xc3\xa9"));  // "é" typed at the end
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
  });
  ASSERT_EQ(list_.appended.size(), 1u);
  EXPECT_EQ(list_.appended[0].name, name);
  // Once edited, the whole field is encoded from its text. The bytes ff and fe were each shown as
  // a replacement character, so each comes back as ef bf bd, followed by c3 a9 for the added
  // letter.
  EXPECT_EQ(list_.appended[0].path, "/opt/\xef\xbf\xbd\xef\xbf\xbd/run\xc3\xa9");
}

TEST_F(PropertiesDialogTest, EnterFromAnEditFieldPressesOk) {
  // The key goes to the edit field and not to a button, so it reaches OK only because that is the
  // default button.
  Run("n", "/p", 7, [](TProperties& d) { QTest::keyClick(d.txtName, Qt::Key_Return); });
  EXPECT_EQ(list_.appended, (std::vector<Entry>{{"n", "/p", "7"}}));
  EXPECT_EQ(list_.saves, 1);
}

TEST_F(PropertiesDialogTest, CancelEscapeAndCloseBoxStoreAndSaveNothing) {
  const std::vector<std::pair<const char*, std::function<void(TProperties&)>>> rows = {
      {"CancelButton", [](TProperties& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }},
      {"EnterOnFocusedCancel",
       [](TProperties& d) {
         // With the focus on Cancel, Enter must press that button and not the default one, OK.
         d.btnCancel->setFocus();
         QTest::keyClick(d.btnCancel, Qt::Key_Return);
       }},
      {"EscapeInName", [](TProperties& d) { QTest::keyClick(d.txtName, Qt::Key_Escape); }},
      {"EscapeInPath", [](TProperties& d) { QTest::keyClick(d.txtPath, Qt::Key_Escape); }},
      {"CloseBox", [](TProperties& d) { d.close(); }},
  };
  for (const auto& [what, act] : rows) {
    // The records are not cleared between rows, since no row may add to them; after one failure
    // the later rows fail as well.
    Run("n", "/p", 7, act);
    EXPECT_TRUE(list_.appended.empty()) << what;
    EXPECT_EQ(list_.saves, 0) << what;
  }
}

TEST_F(PropertiesDialogTest, PathDoubleClickTakesTheFileDialogsLastName) {
  // No file chosen yet in this run: a cancel empties the field, and OK then
  // stores nothing.
  Run("n", "/old/path", 5, [](TProperties& d) {
    // Queued from inside the running properties dialog and before the double-click, which blocks
    // while the file dialog is up. By the time the action runs, the file dialog is the active
    // modal window.
    WhenModal([](QWidget* files) {
      ASSERT_NE(qobject_cast<QFileDialog*>(files), nullptr);
      static_cast<QDialog*>(files)->reject();
    });
    QTest::mouseDClick(d.txtPath, Qt::LeftButton);
    EXPECT_EQ(d.txtPath->text(), "");
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
  });
  EXPECT_TRUE(list_.appended.empty());
  // The one save comes from OK with the emptied path, which stores no entry but still saves.
  EXPECT_EQ(list_.saves, 1);

  // A chosen file fills the field; a later cancel brings that name back.
  const QString chosen = QCoreApplication::applicationFilePath();
  Run("n", "/old/path", 5, [&chosen](TProperties& d) {
    WhenModal([&chosen](QWidget* files) {
      qobject_cast<QFileDialog*>(files)->selectFile(chosen);
      static_cast<QDialog*>(files)->accept();
    });
    QTest::mouseDClick(d.txtPath, Qt::LeftButton);
    EXPECT_EQ(d.txtPath->text(), chosen);
    // Typed over the chosen name, to show that a cancel brings back the name that the file dialog
    // remembers and not what the field held before the double-click.
    d.txtPath->setText("/typed");
    WhenModal([](QWidget* files) { static_cast<QDialog*>(files)->reject(); });
    QTest::mouseDClick(d.txtPath, Qt::LeftButton);
    EXPECT_EQ(d.txtPath->text(), chosen);
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
  });
  ASSERT_EQ(list_.appended.size(), 1u);
  // The field's text is turned into the bytes of a file name. One entry in total also shows that
  // the first run added none.
  EXPECT_EQ(list_.appended[0].path, QFile::encodeName(chosen).toStdString());
}

// A line break in a field cannot go into the file: OK shows why, stores
// nothing and saves nothing, for a new entry and an edited one alike.
TEST_F(PropertiesDialogTest, LineBreakInAFieldShowsTheErrorAndStoresAndSavesNothing) {
  const struct {
    const char* what;
    std::function<void(TProperties&)> act;
  } rows[] = {
      {"LfTypedIntoName", [](TProperties& d) { d.txtName->setText("two\nlines"); }},
      {"CrTypedIntoPath", [](TProperties& d) { d.txtPath->setText("/opt/a\rb"); }},
      {"LfPastedIntoPath",
       [](TProperties& d) {
         // Pasting is a way into the field of its own, so it is tried beside setText and the bytes
         // given to SetName.
         QGuiApplication::clipboard()->setText("x\ny");
         d.txtPath->end(false);
         d.txtPath->paste();
       }},
      {"LfInTheBytesSet", [](TProperties& d) { d.SetName("from\nbytes"); }},
  };
  for (const bool adding : {true, false}) {
    for (const auto& row : rows) {
      dialog_.AddingNew = adding;
      list_.selected = 0;
      // One dialog and one list serve all eight runs, so what an earlier run recorded is cleared
      // before each.
      list_.appended.clear();
      list_.replaced.clear();
      list_.saves = 0;
      QString shown;
      Run("n", "/p", 7, [&](TProperties& d) {
        row.act(d);
        // Queued before the click on OK, because the error box blocks inside that click until it
        // is closed.
        WhenModal([&shown](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr) << "not the error box";
          shown = box->text();
          box->close();
        });
        // Returns once the error box is closed. Run then fails if the properties dialog is still
        // open, so OK must close it even when it refuses the entry.
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
      });
      EXPECT_EQ(shown, "Cannot store a name or path holding a line break in file tardix.ini.") << row.what;
      EXPECT_TRUE(list_.appended.empty()) << row.what;
      EXPECT_TRUE(list_.replaced.empty()) << row.what;
      EXPECT_EQ(list_.saves, 0) << row.what;
    }
  }
}

// The edit fields cut nothing: a long field left alone gives back its bytes,
// and one that was edited keeps all its characters.
TEST_F(PropertiesDialogTest, LongFieldsAreNotCut) {
  // Longer than the 32767 characters that a QLineEdit holds by default, so a field left at that
  // limit would cut the text.
  const std::string ascii(40'000, 'a');
  std::string latin1(40'000, 'b');
  // A lone e9 as the last byte is shown as one replacement character, so the text still has 40,000
  // characters, the same as the number of bytes.
  latin1[39'999] = '\xe9';  // not UTF-8: shown as a replacement character
  const struct {
    const char* what;
    std::string name, path;
    std::function<void(TProperties&)> act;
    std::string stored_name, stored_path;
  } rows[] = {
      {"UnchangedAscii", ascii, "/" + ascii, [](TProperties&) {}, ascii, "/" + ascii},
      {"UnchangedNotUtf8", latin1, "/" + latin1, [](TProperties&) {}, latin1, "/" + latin1},
      {"EditedAtTheEnd", ascii, "/" + ascii,
       [](TProperties& d) {
         d.txtName->end(false);
         // Typing one letter at the end makes 40,001 characters. It would be lost if the field
         // were full, and the untouched path must still come back as it was given.
         QTest::keyClicks(d.txtName, "z");
       },
       ascii + "z", "/" + ascii},
  };
  for (const auto& row : rows) {
    list_.appended.clear();
    Run(row.name, row.path, 7, [&row](TProperties& d) {
      // Checked before the action runs, so a cut made when the field was filled is told apart from
      // one made when it was stored.
      EXPECT_EQ(d.txtName->text().size(), static_cast<qsizetype>(row.name.size())) << row.what;
      row.act(d);
      QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    ASSERT_EQ(list_.appended.size(), 1u) << row.what;
    // Compared inside EXPECT_TRUE, so a failure names the row without printing two texts of 40,000
    // characters.
    EXPECT_TRUE(list_.appended[0].name == row.stored_name) << row.what;
    EXPECT_TRUE(list_.appended[0].path == row.stored_path) << row.what;
  }
}

}  // namespace
}  // namespace tardix
