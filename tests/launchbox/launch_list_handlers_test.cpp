// The main window's launch list handlers with a real TForm1 in a scratch
// current directory: loading at start-up, Remove, Add, Properties and OK,
// and what each leaves in "tardix.ini".
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/main_window.h"
#include "launchbox/launch_list_file.h"
#include "launchbox/widgets/launchbox_controls.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "launchbox/widgets/list_box.h"
#include "launchbox/widgets/properties_dialog.h"
#include "launchbox/widgets/spin_button.h"
#include "tests/launchbox/modal_driver.h"
#include "widget_kit/gauge.h"

namespace tardix {
namespace {

namespace fs = std::filesystem;
using testing_support::WhenModal;

// Drives the real main window with simulated clicks and keys, then compares three views of one
// list: the raw bytes in Launchbox->Launches, the decoded names in ListBox1 and the file on disk.
// A modal window holds up the click that opened it, so a test first registers its answer with
// WhenModal and clicks afterwards. Remove changes memory alone, while OK in the properties dialog
// writes the whole list; several tests remove an entry first so that an unwanted save would show
// in the file. File names are relative, so the scratch folder must be current before the window is
// built.
constexpr char kFile[] = "tardix.ini";
// Two entries, the second with a name and a path that are not UTF-8.
constexpr char kTwoEntries[] = "Editor\r\nJeu \xe9t\xe9\r\n/usr/bin/ed\r\n/opt/\xff/jeu\r\n30\r\n75\r\n";

// Gives an empty string when the file is missing or cannot be opened, so comparing with non-empty
// bytes also proves that the file exists.
std::string FileBytes() {
  std::ifstream in(kFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// window starts to read it.
void WriteFile(const std::string& bytes) { std::ofstream(kFile, std::ios::binary) << bytes; }

class LaunchListHandlersTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    before_ = fs::current_path();
    fs::current_path(folder_.path().toStdString());
  }
  // The window goes while the scratch folder is still current, and the folder is left before
  // folder_ deletes it.
  void TearDown() override {
    form_.reset();  // takes the properties dialog with it
    fs::current_path(before_);
  }

  // Builds the main window, which loads the launch list as it starts.
  TForm1& Start() {
    // In tests that call this in a loop, the new window is built before the old one is destroyed,
    // and references to the old one become invalid.
    form_ = std::make_unique<TForm1>(MainWindowSetup{&sources_, /*raise_priorities=*/false});
    return *form_;
  }

  // Clicks `button` of the main window and, when the properties dialog comes
  // up, runs `act` in it; `act` must close it.
  void InDialog(QPushButton* button, std::function<void(TProperties&)> act) {
    // Capturing locals by reference works because click() returns after the dialog has closed. If
    // no dialog comes up, shown stays false and the check after the click reports it.
    bool shown = false;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<TProperties*>(modal);
      // A failed ASSERT leaves this lambda, not the test; the test goes on after click().
      ASSERT_NE(dialog, nullptr) << "not the properties dialog";
      shown = true;
      act(*dialog);
      // A dialog left open would keep click() from returning and hang the test, so it is reported
      // and then rejected.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
      }
    });
    button->click();
    EXPECT_TRUE(shown);
  }

  // Answers the file dialog that comes up next with `path`, or cancels it.
  static void AnswerFileDialog(const QString& path) {
    // The path is captured by value because this function returns before the file dialog exists.
    WhenModal([path](QWidget* modal) {
      auto* files = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(files, nullptr) << "not the file dialog";
      if (path.isEmpty()) {
        files->reject();
      } else {
        files->selectFile(path);
        // QFileDialog declares accept() protected, so it is called through QDialog, where it is
        // public. Being virtual, it still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
      }
    });
  }

  // Fails if a modal window is up once control returns to the event loop.
  static void ExpectNoModal() {
    QTimer::singleShot(0, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "unexpected modal " << modal->objectName().toStdString();
        modal->close();
      }
    });
    // Runs the timer now, so that the check belongs to this point in the test and not to a later
    // event loop.
    QCoreApplication::processEvents();
  }

  QStringList Shown() const {
    QStringList names;
    for (int row = 0; row < form_->Launchbox->ListBox1->count(); ++row) names << form_->Launchbox->ListBox1->item(row)->text();
    return names;
  }

  // A second call with the same name rewrites the same file and returns the same path; the
  // configuration folder test uses this to get the path for its expected bytes.
  QString MakeProgram(const QString& name) {
    const QString path = folder_.filePath(name);
    std::ofstream(path.toStdString()) << "#!/bin/sh\n";
    fs::permissions(path.toStdString(), fs::perms::owner_all);
    return path;
  }

  // Members are destroyed in reverse order, so form_ goes before sources_, whose address the
  // window was given, and before the folder.
  QTemporaryDir folder_;
  fs::path before_;
  SimulatedCpuIdSources sources_;
  std::unique_ptr<TForm1> form_;
};

// The error box that comes up next: its text, after closing it.
QString* CaptureErrorBox(QString* text) {
  // The caller's text is filled in later, when the box comes up, so it must still be alive then.
  WhenModal([text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      // ADD_FAILURE lets the code go on to close the wrong window, where an ASSERT would return
      // and leave it blocking the click.
      ADD_FAILURE() << "not the error box: " << modal->objectName().toStdString();
      modal->close();
      return;
    }
    *text = box->text();
    box->close();
  });
  return text;
}

TEST_F(LaunchListHandlersTest, StartUpLoadsBytesAndShowsDecodedNames) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  EXPECT_EQ(form.Launchbox->Launches.NameList(), (std::vector<std::string>{"Editor", "Jeu \xe9t\xe9"}));
  EXPECT_EQ(form.Launchbox->Launches.PathList(), (std::vector<std::string>{"/usr/bin/ed", "/opt/\xff/jeu"}));
  EXPECT_EQ(form.Launchbox->Launches.FactorList(), (std::vector<std::string>{"30", "75"}));
  // Decoding for display turns each invalid \xe9 into U+FFFD, the bytes EF BF BD in UTF-8, while
  // Launches keeps the original bytes.
  EXPECT_EQ(Shown(), (QStringList{"Editor", QString::fromUtf8("Jeu \xef\xbf\xbdt\xef\xbf\xbd")}));
  EXPECT_EQ(form.Launchbox->SelectedIndex(), -1);
}

TEST_F(LaunchListHandlersTest, StartUpWithUnreadableFileShowsTheErrorAndGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
  WriteFile(kTwoEntries);
  fs::permissions(kFile, fs::perms::none);
  QString text;
  // Registered before Start() because the box comes up while the window is being built, and
  // construction waits for its answer.
  CaptureErrorBox(&text);
  TForm1& form = Start();
  EXPECT_EQ(text, "Cannot open file tardix.ini.");
  EXPECT_EQ(form.Launchbox->Launches.Count(), 0u);
  EXPECT_EQ(form.Launchbox->ListBox1->count(), 0);
}

TEST_F(LaunchListHandlersTest, RemoveDeletesTheSelectedEntryInMemoryOnly) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  // Must have no effect without a selection. The next click, with row 0 selected, takes one item
  // out of all three lists, so they stay parallel.
  form.Launchbox->Remove->click();  // nothing selected
  EXPECT_EQ(form.Launchbox->Launches.Count(), 2u);

  form.Launchbox->ListBox1->setCurrentRow(0);
  form.Launchbox->Remove->click();
  EXPECT_EQ(form.Launchbox->Launches.NameList(), std::vector<std::string>{"Jeu \xe9t\xe9"});
  EXPECT_EQ(form.Launchbox->Launches.PathList(), std::vector<std::string>{"/opt/\xff/jeu"});
  EXPECT_EQ(form.Launchbox->Launches.FactorList(), std::vector<std::string>{"75"});
  EXPECT_EQ(form.Launchbox->ListBox1->count(), 1);
  EXPECT_EQ(FileBytes(), kTwoEntries);
}

TEST_F(LaunchListHandlersTest, AddThenCancelTheFileDialogChangesNothing) {
  TForm1& form = Start();
  // Set to the opposite of what Add sets, so that finding true afterwards proves the handler ran
  // and set the flag even though the file dialog was cancelled.
  form.Launchbox->Properties()->AddingNew = false;
  AnswerFileDialog({});
  form.Launchbox->Add->click();
  ExpectNoModal();
  EXPECT_TRUE(form.Launchbox->Properties()->AddingNew);
  EXPECT_EQ(form.Launchbox->Launches.Count(), 0u);
  EXPECT_FALSE(fs::exists(kFile));
}

TEST_F(LaunchListHandlersTest, AddProposesNameWithoutLastExtensionAndOkSaves) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  const QString program = MakeProgram("tool.beta.exe");
  AnswerFileDialog(program);
  InDialog(form.Launchbox->Add, [&](TProperties& dialog) {
    // Just the last extension comes off: "tool.beta.exe" gives "tool.beta".
    EXPECT_EQ(dialog.txtName->text(), "tool.beta");
    EXPECT_EQ(dialog.txtPath->text(), program);
    EXPECT_EQ(dialog.Gauge1->Progress(), 0);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(Shown().last(), "tool.beta");
  // The new entry goes to the end of each block, not to the end of the file, and its factor is the
  // gauge's starting value 0.
  EXPECT_EQ(FileBytes(), "Editor\r\nJeu \xe9t\xe9\r\ntool.beta\r\n/usr/bin/ed\r\n/opt/\xff/jeu\r\n" +
                             program.toStdString() + "\r\n30\r\n75\r\n0\r\n");
}

TEST_F(LaunchListHandlersTest, OkWithClearedNameStoresNothingButRewritesTheFile) {
  WriteFile("Editor\nGame\n/usr/bin/ed\n/opt/game\n30\n75\n");  // LF ends
  TForm1& form = Start();
  form.Launchbox->ListBox1->setCurrentRow(1);
  form.Launchbox->Remove->click();
  AnswerFileDialog(MakeProgram("tool"));
  InDialog(form.Launchbox->Add, [](TProperties& dialog) {
    // With an empty name OK adds no entry, yet it still saves. The file then shows the earlier
    // Remove and has CR LF ends in place of LF, which proves the rewrite.
    dialog.txtName->clear();
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(form.Launchbox->Launches.Count(), 1u);
  EXPECT_EQ(FileBytes(), "Editor\r\n/usr/bin/ed\r\n30\r\n");
}

TEST_F(LaunchListHandlersTest, PropertiesWithoutSelectionDoesNothing) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  // Editing an entry sets this flag to false, so finding it still true shows that the handler
  // stopped before that step.
  form.Launchbox->Properties()->AddingNew = true;
  form.Launchbox->Propertybutton->click();
  ExpectNoModal();
  EXPECT_TRUE(form.Launchbox->Properties()->AddingNew);
  EXPECT_EQ(FileBytes(), kTwoEntries);
}

TEST_F(LaunchListHandlersTest, OkWithoutChangesRewritesTheSameBytesInPlace) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  form.Launchbox->ListBox1->setCurrentRow(1);
  InDialog(form.Launchbox->Propertybutton, [](TProperties& dialog) {
    EXPECT_EQ(dialog.Gauge1->Progress(), 75);
    QTest::keyClick(dialog.txtName, Qt::Key_Return);
  });
  EXPECT_FALSE(form.Launchbox->Properties()->AddingNew);
  // The dialog shows the name and path with replacement characters, so fields left unedited must
  // keep their stored bytes; saving the shown text would lose \xe9 and \xff.
  EXPECT_EQ(FileBytes(), kTwoEntries);
  EXPECT_EQ(form.Launchbox->SelectedIndex(), 1);
  EXPECT_EQ(form.Launchbox->ListBox1->count(), 2);
}

TEST_F(LaunchListHandlersTest, FactorTextIsShownWithinZeroToHundredAndStoredAnew) {
  const struct {
    const char* text;
    int shown;
    const char* stored;
  } rows[] = {{"150", 100, "100"}, {"-3", 0, "0"}, {"abc", 0, "0"}, {"$1A", 26, "26"}, {"", 0, "0"}};
  for (const auto& row : rows) {
    WriteFile(std::string("n\r\n/p\r\n") + row.text + "\r\n");
    TForm1& form = Start();
    form.Launchbox->ListBox1->setCurrentRow(0);
    InDialog(form.Launchbox->Propertybutton, [&row](TProperties& dialog) {
      EXPECT_EQ(dialog.Gauge1->Progress(), row.shown) << row.text;
      QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(FileBytes(), std::string("n\r\n/p\r\n") + row.stored + "\r\n") << row.text;
  }
}

TEST_F(LaunchListHandlersTest, EditedFieldsReplaceTheEntryInItsPlace) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  form.Launchbox->ListBox1->setCurrentRow(0);
  InDialog(form.Launchbox->Propertybutton, [](TProperties& dialog) {
    dialog.txtName->setText("Vi");
    // One click on the down button lowers the factor by one, from 30 to 29.
    QTest::mouseClick(dialog.SpinButton1->DownButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(Shown().first(), "Vi");
  EXPECT_EQ(FileBytes(), "Vi\r\nJeu \xe9t\xe9\r\n/usr/bin/ed\r\n/opt/\xff/jeu\r\n29\r\n75\r\n");
}

TEST_F(LaunchListHandlersTest, CancelStoresAndWritesNothing) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  form.Launchbox->ListBox1->setCurrentRow(0);
  // Memory now holds one entry and the file two, so a save on Cancel would be visible in the file.
  form.Launchbox->Remove->click();
  form.Launchbox->ListBox1->setCurrentRow(0);
  InDialog(form.Launchbox->Propertybutton, [](TProperties& dialog) {
    dialog.txtName->setText("changed");
    QTest::keyClick(dialog.txtPath, Qt::Key_Escape);
  });
  EXPECT_EQ(form.Launchbox->Launches.NameList(), std::vector<std::string>{"Jeu \xe9t\xe9"});
  EXPECT_EQ(FileBytes(), kTwoEntries);
}

TEST_F(LaunchListHandlersTest, FailedSaveShowsTheMessageAndKeepsTheStoredEntry) {
  fs::create_directory(kFile);  // a folder where the file should be
  TForm1& form = Start();
  AnswerFileDialog(MakeProgram("tool"));
  QString text;
  InDialog(form.Launchbox->Add, [&text](TProperties& dialog) {
    // Registered inside the dialog because the error box comes up during the OK click, on top of
    // the properties dialog.
    CaptureErrorBox(&text);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(text, "Cannot create file tardix.ini.");
  // The entry is stored before the save is tried and is not taken back when the save fails.
  EXPECT_EQ(form.Launchbox->Launches.NameList(), std::vector<std::string>{"tool"});
  EXPECT_TRUE(fs::is_directory(kFile));
}

constexpr char kLineBreakMessage[] = "Cannot store a name or path holding a line break in file tardix.ini.";

TEST_F(LaunchListHandlersTest, AddOfAProgramWhoseNameHoldsALineBreakStoresNothing) {
  // CR or LF inside a field would read back as a line end. Alone in a list, "two\nlines" with
  // factor 0 would give five lines, since the path breaks as well: 5 / 3 = 1 entry, named "two"
  // with the path "lines".
  for (const char* name : {"two\nlines", "ends in cr\r"}) {
    WriteFile(kTwoEntries);
    TForm1& form = Start();
    AnswerFileDialog(MakeProgram(name));
    QString text;
    // Answers are registered in the order the windows come up: the file dialog, then the error
    // box.
    CaptureErrorBox(&text);
    form.Launchbox->Add->click();  // no properties dialog: nothing waits for one
    ExpectNoModal();
    EXPECT_EQ(text, kLineBreakMessage) << name;
    EXPECT_EQ(form.Launchbox->Launches.Count(), 2u) << name;
    EXPECT_EQ(form.Launchbox->ListBox1->count(), 2) << name;
    EXPECT_EQ(FileBytes(), kTwoEntries) << name;
  }
}

TEST_F(LaunchListHandlersTest, OkWithALineBreakTypedKeepsTheEntryAndTheFile) {
  WriteFile(kTwoEntries);
  TForm1& form = Start();
  form.Launchbox->ListBox1->setCurrentRow(0);
  form.Launchbox->Remove->click();  // in memory only; a save would write it
  form.Launchbox->ListBox1->setCurrentRow(0);
  QString text;
  InDialog(form.Launchbox->Propertybutton, [&text](TProperties& dialog) {
    // setText puts the newline into the field directly. The check must refuse the whole edit: the
    // stored name keeps its \xe9 bytes and the earlier Remove stays unsaved.
    dialog.txtName->setText("Jeu\n\xc3\xa9t\xc3\xa9");
    CaptureErrorBox(&text);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(text, kLineBreakMessage);
  EXPECT_EQ(form.Launchbox->Launches.NameList(), std::vector<std::string>{"Jeu \xe9t\xe9"});
  EXPECT_EQ(Shown(), QStringList{QString::fromUtf8("Jeu \xef\xbf\xbdt\xef\xbf\xbd")});
  EXPECT_EQ(FileBytes(), kTwoEntries);
}

TEST_F(LaunchListHandlersTest, LongFieldsRoundTripThroughPropertiesAndOk) {
  // Both fields are longer than the 32767 characters a QLineEdit holds by default, so a field left
  // at that limit would cut them and change the saved file.
  std::string name(40'000, 'n');
  std::string path = "/" + std::string(39'999, 'p');
  name[20'000] = '\xe9';  // not UTF-8
  const std::string bytes = name + "\r\n" + path + "\r\n42\r\n";
  WriteFile(bytes);
  TForm1& form = Start();
  form.Launchbox->ListBox1->setCurrentRow(0);
  InDialog(form.Launchbox->Propertybutton, [](TProperties& dialog) { QTest::mouseClick(dialog.btnOk, Qt::LeftButton); });
  // Compared inside EXPECT_TRUE so that a failure does not print some 80,000 bytes.
  EXPECT_TRUE(FileBytes() == bytes);
}

// The list box shows a huge name cut; the entry keeps it whole, and saves it.
TEST_F(LaunchListHandlersTest, HugeNameIsShownCutAndKeptWhole) {
  const std::string huge(10'000'000, 'h');
  WriteFile(huge + "\r\nshort\r\n/usr/bin/ed\r\n/bin/true\r\n30\r\n5\r\n");
  TForm1& form = Start();
  form.Down->click();  // shows the Launchbox
  QCoreApplication::processEvents();
  ASSERT_EQ(form.Launchbox->ListBox1->count(), 2);
  // The row shows the first 1000 characters and an ellipsis, U+2026, which makes the 1001 checked
  // below.
  EXPECT_EQ(form.Launchbox->ListBox1->item(0)->text(), QString(1000, 'h') + QChar(0x2026));
  EXPECT_EQ(form.Launchbox->ListBox1->item(1)->text(), "short");
  EXPECT_TRUE(form.Launchbox->Launches.NameList()[0] == huge);

  form.Launchbox->ListBox1->setCurrentRow(1);
  // Edits the other entry: the save writes the whole list, so the huge name must come from the
  // stored entry and not from the cut row.
  InDialog(form.Launchbox->Propertybutton, [](TProperties& dialog) {
    dialog.txtName->setText("renamed");
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(form.Launchbox->ListBox1->item(0)->text().size(), 1001);
  EXPECT_TRUE(FileBytes() == huge + "\r\nrenamed\r\n/usr/bin/ed\r\n/bin/true\r\n30\r\n5\r\n");
}

}  // namespace
}  // namespace tardix

namespace tardix {
namespace {

// The window with the list kept in a configuration folder (a menu start):
// nothing is made until the first OK, which makes the folder and writes
// the file there; where the folder cannot be made, the same message as for
// a file that cannot be created, and the entry stays in the list.
TEST_F(LaunchListHandlersTest, ConfigPlaceIsMadeAtTheFirstSaveOnly) {
  const fs::path config = fs::path(folder_.path().toStdString()) / "config";
  const struct {
    const char* what;
    bool folder_blocked;  // a file where the configuration folder should be
  } rows[] = {{"a fresh configuration folder", false}, {"a file in the folder's place", true}};
  for (const auto& row : rows) {
    // Clears what the previous row left, whether a folder or a plain file.
    fs::remove_all(config);
    if (row.folder_blocked) std::ofstream(config.string()) << "in the way";
    MainWindowSetup setup{&sources_, /*raise_priorities=*/false};
    setup.launch_list = ConfigLaunchListPlace({config.string(), std::nullopt}, platform::SystemFileOps());
    form_ = std::make_unique<TForm1>(setup);
    // The path is settled when the window is built, although nothing exists there yet.
    EXPECT_EQ(form_->Launchbox->ListPlace().path, (config / "tardix" / "tardix.ini").string()) << row.what;
    EXPECT_FALSE(fs::exists(config / "tardix")) << row.what << ": made before any save";
    AnswerFileDialog(MakeProgram("tool"));
    QString text;
    InDialog(form_->Launchbox->Add, [&](TProperties& dialog) {
      if (row.folder_blocked) {
        // Registered for the blocked row alone; the other row must save without a message, and its
        // text stays empty.
        WhenModal([&text](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr);
          text = box->text();
          box->close();
        });
      }
      QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    if (row.folder_blocked) {
      // The message names the bare file, not its full path in the configuration folder.
      EXPECT_EQ(text, "Cannot create file tardix.ini.") << row.what;
      EXPECT_TRUE(fs::is_regular_file(config)) << row.what;
    } else {
      EXPECT_TRUE(text.isEmpty()) << row.what;
      std::ifstream in(config / "tardix" / "tardix.ini", std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      EXPECT_EQ(bytes, "tool\r\n" + MakeProgram("tool").toStdString() + "\r\n0\r\n") << row.what;
    }
    EXPECT_EQ(form_->Launchbox->Launches.NameList(), std::vector<std::string>{"tool"}) << row.what;
    EXPECT_FALSE(fs::exists(kFile)) << row.what << ": written into the current folder";
    form_.reset();
  }
}

}  // namespace
}  // namespace tardix

namespace tardix {
namespace {

// Which file "tardix.ini" is now: its inode, size and modification time.
std::string FileIdentity() {
  // stat needs no read permission on the file, so this works on a write-only file too. Replacing
  // the file by a rename changes the inode, and rewriting it in place changes the time or the
  // size.
  struct stat info{};
  if (::stat(kFile, &info) != 0) return "none";
  return std::to_string(info.st_ino) + "/" + std::to_string(info.st_size) + "/" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// The question that comes up next: its text, after clicking the button
// that reads `answer`.
void AnswerQuestion(QString* text, const QString& answer) {
  WhenModal([text, answer](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      ADD_FAILURE() << "no question but " << modal->objectName().toStdString();
      modal->close();
      return;
    }
    *text = box->text();
    for (QAbstractButton* button : box->buttons()) {
      // Buttons are matched by their exact text, so a changed caption fails here by name. The box
      // is then closed so that the OK click can return.
      if (button->text() == answer) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << answer.toStdString() << " in: " << text->toStdString();
    box->close();
  });
}

// A launch list that could not be read at start-up, then an OK in
// Properties: the file's old bytes must survive unless the user says to
// replace them.
struct UnreadListRow {
  const char* what;
  std::function<void()> arrange;  // makes "tardix.ini" unreadable for this user
};
void PrintTo(const UnreadListRow& row, std::ostream* out) { *out << row.what; }

class UnreadListTest : public LaunchListHandlersTest, public testing::WithParamInterface<UnreadListRow> {};

TEST_P(UnreadListTest, FirstOkAsksBeforeReplacingTheFile) {
  // Root can read a write-only file, which would make that row pointless. The size limit binds
  // root as well, so the other row still runs.
  if (std::string(GetParam().what) == "WriteOnly" && ::geteuid() == 0) GTEST_SKIP() << "root may read any file";
  GetParam().arrange();
  // A failed ASSERT in arrange leaves just its lambda, so the test has to stop itself.
  if (HasFatalFailure()) return;
  const std::string old_file = FileIdentity();
  QString error;
  CaptureErrorBox(&error);
  TForm1& form = Start();
  EXPECT_EQ(error, "Cannot open file tardix.ini.");

  // Keeping the file: nothing is written, the entry stays in the list.
  QString question;
  AnswerFileDialog(MakeProgram("tool"));
  InDialog(form.Launchbox->Add, [&](TProperties& dialog) {
    AnswerQuestion(&question, QStringLiteral("Keep the File"));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(question,
            "tardix.ini could not be read when Tardix started, so the list shown lacks whatever the file holds. "
            "Replace the file with the list shown? What it holds now would be lost.");
  // The identity was taken before the window started, so neither the failed load nor the refused
  // save may have touched the file.
  EXPECT_EQ(FileIdentity(), old_file);
  EXPECT_EQ(Shown(), QStringList{"tool"});

  // Replacing it: asked again, and the list shown is written.
  question.clear();
  AnswerFileDialog(MakeProgram("other"));
  // Keeping the file does not settle the matter: the next OK must ask again. The list written then
  // holds both programs, including the one whose save was declined.
  InDialog(form.Launchbox->Add, [&](TProperties& dialog) {
    AnswerQuestion(&question, QStringLiteral("Replace"));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_FALSE(question.isEmpty());
  const std::string list = "tool\r\nother\r\n" + folder_.filePath("tool").toStdString() + "\r\n" +
                           folder_.filePath("other").toStdString() + "\r\n0\r\n0\r\n";
  // The size is compared instead of the bytes because a replaced file keeps its mode, and a
  // write-only one could not be read back here.
  EXPECT_EQ(fs::file_size(kFile), list.size());

  // Once replaced, the file is the list's: no more questions.
  form.Launchbox->ListBox1->setCurrentRow(0);
  bool asked = false;
  InDialog(form.Launchbox->Propertybutton, [&](TProperties& dialog) {
    // Fires inside the question's own event loop, were there one.
    QTimer::singleShot(0, [&asked] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        asked = true;
        box->reject();
      }
    });
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  // Lets the timer fire if it has not yet done so, while the variable it refers to is still alive.
  QCoreApplication::processEvents();
  EXPECT_FALSE(asked);
  EXPECT_EQ(fs::file_size(kFile), list.size());
}

INSTANTIATE_TEST_SUITE_P(
    Unread, UnreadListTest,
    testing::Values(UnreadListRow{"OverTheBound",
                                  [] {
                                    WriteFile(kTwoEntries);
                                    // Lengthens the file to one byte past the largest size a load
                                    // accepts; truncate fills the added part with zero bytes.
                                    ASSERT_EQ(::truncate(kFile, kLargestLaunchListFile + 1), 0);
                                  }},
                    UnreadListRow{"WriteOnly",
                                  [] {
                                    WriteFile(kTwoEntries);
                                    // The owner may write but not read: the load fails although a
                                    // save could go through, which is the case where old bytes
                                    // would be lost unasked.
                                    fs::permissions(kFile, fs::perms::owner_write);
                                  }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tardix
