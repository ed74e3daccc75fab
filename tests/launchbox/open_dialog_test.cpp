// OpenDialog1 driven through Qt's real file dialog.
#include "launchbox/widgets/open_dialog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "tests/launchbox/modal_driver.h"

namespace tardix {
namespace {

using testing_support::WhenModal;

class OpenDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // The modes matter to the filter test: 0755 and 0700 make these two programs, while 0644
    // leaves notes.txt without any execute bit.
    program_ = MakeFile("tool.beta.exe", 0755);
    other_program_ = MakeFile("game", 0700);
    MakeFile("notes.txt", 0644);
  }

  QString MakeFile(const QString& name, mode_t mode) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The mode is set explicitly, because a newly created file gets its mode from Qt and the
    // process's umask.
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    return path;
  }

  QTemporaryDir folder_;
  QString program_;
  QString other_program_;
  QWidget parent_;
  // Declared after parent_ and so destroyed before it, which keeps the parent pointer valid for
  // the dialog's whole life.
  TOpenDialog dialog_{&parent_};
};

// Picks `path` in the running file dialog, or cancels with an empty path.
void Answer(const QString& path, QStringList* offered = nullptr) {
  // Only queues the answer, so it must be called before Execute, which blocks until the dialog
  // closes. The path is captured by value as the action runs after Answer has returned; what
  // offered points to must outlive that run.
  WhenModal([path, offered](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->objectName(), TOpenDialog::kDialogObjectName);
    // Read before anything is selected here, so it shows what the dialog itself proposed on
    // opening.
    if (offered != nullptr) *offered = files->selectedFiles();
    if (path.isEmpty()) {
      files->reject();
    } else {
      files->selectFile(path);
      // QFileDialog makes accept protected; through QDialog it is public, and the virtual call
      // still runs the file dialog's own version with its checks.
      static_cast<QDialog*>(files)->accept();
    }
  });
}

TEST_F(OpenDialogTest, NameIsEmptyBeforeTheFirstChoice) {
  EXPECT_TRUE(dialog_.FileName().isEmpty());
  Answer({});
  EXPECT_FALSE(dialog_.Execute());
  EXPECT_TRUE(dialog_.FileName().isEmpty());
}

TEST_F(OpenDialogTest, ChoiceIsRememberedOfferedAgainAndKeptOnCancel) {
  Answer(program_);
  ASSERT_TRUE(dialog_.Execute());
  EXPECT_EQ(dialog_.FileName(), program_);

  QStringList offered;
  Answer({}, &offered);
  EXPECT_FALSE(dialog_.Execute());
  // The dialog opened with the earlier choice selected, and cancelling it left that choice in
  // FileName.
  EXPECT_EQ(offered, QStringList{program_});
  EXPECT_EQ(dialog_.FileName(), program_);

  Answer(other_program_);
  ASSERT_TRUE(dialog_.Execute());
  EXPECT_EQ(dialog_.FileName(), other_program_);
}

TEST_F(OpenDialogTest, OnlyExistingFilesAreAccepted) {
  WhenModal([this](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    files->selectFile(folder_.filePath("missing"));
    // Qt's dialog says so in a message box of its own.
    WhenModal([files](QWidget* warning) {
      EXPECT_NE(warning, files);
      warning->close();
    });
    // Blocks while the warning box is up, so the action that closes the box had to be queued
    // first. On return the file dialog must still be open, and the reject below lets Execute end.
    static_cast<QDialog*>(files)->accept();
    EXPECT_TRUE(files->isVisible()) << "a missing file was accepted";
    files->reject();
  });
  EXPECT_FALSE(dialog_.Execute());
  EXPECT_TRUE(dialog_.FileName().isEmpty());
}

TEST_F(OpenDialogTest, CurrentDirectoryIsLeftAlone) {
  const QString before = QDir::currentPath();
  Answer(program_);
  ASSERT_TRUE(dialog_.Execute());
  EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(OpenDialogTest, ShowsFoldersAndExecutableFilesOnly) {
  // Makes a fourth entry beside the three files from SetUp. The source model counts all four,
  // including notes.txt, and only the proxy above it leaves that one out.
  ASSERT_TRUE(QDir(folder_.path()).mkdir("sub"));
  QStringList shown;
  WhenModal([this, &shown](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->nameFilters(), QStringList{TOpenDialog::kFilter});
    files->setDirectory(folder_.path());
    QAbstractProxyModel* proxy = files->proxyModel();
    auto* model = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(folder_.path());
    // The model lists a folder on a thread of its own; wait for all four.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(folder), 4, 30000);
    const QModelIndex shown_folder = proxy->mapFromSource(folder);
    // Reads the names through the proxy, so the list holds what the dialog would show rather than
    // what the folder contains.
    for (int row = 0; row < proxy->rowCount(shown_folder); ++row) {
      shown << proxy->index(row, 0, shown_folder).data().toString();
    }
    files->reject();
  });
  dialog_.Execute();
  // The order of the model's rows is not part of the test, so the names are sorted before they are
  // compared.
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"game", "sub", "tool.beta.exe"}));
}

}  // namespace
}  // namespace tardix
