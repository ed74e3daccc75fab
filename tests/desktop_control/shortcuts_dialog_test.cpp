// The dialog that changes the global shortcuts' keys, driven by key presses
// as a user types them: what OK writes is read back by the same code that
// reads the settings file at start-up, OK is refused while the keys cannot
// work, and nothing is written on Cancel or lost from the rest of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "desktop_control/shortcut_bindings.h"
#include "desktop_control/widgets/key_sequence_conversion.h"
#include "desktop_control/widgets/shortcuts_dialog.h"

namespace tardix {
namespace {

namespace fs = std::filesystem;
using A = ShortcutAction;

class ShortcutsDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("shortcuts-dialog-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = QString::fromStdString((folder_ / "shortcuts.ini").string());
    const auto defaults = DefaultShortcutBindings();
    dialog_ = std::make_unique<ShortcutsDialog>(path_, std::vector<ShortcutBinding>(defaults.begin(), defaults.end()));
    dialog_->show();
  }
  void TearDown() override {
    dialog_.reset();
    fs::remove_all(folder_);
  }

  QKeySequenceEdit* Editor(A action) const {
    return dialog_->findChild<QKeySequenceEdit*>(QString::fromUtf8(SettingsKey(action).data()));
  }
  QPushButton* Button(QDialogButtonBox::StandardButton which) const {
    return dialog_->findChild<QDialogButtonBox*>()->button(which);
  }
  // The shown problem, empty when none is shown.
  QString Problem() const {
    const auto* label = dialog_->findChild<QLabel*>(QStringLiteral("problem"));
    return label != nullptr && !label->isHidden() ? label->text() : QString();
  }
  // Types one combination into the editor and waits for the editor to
  // finish recording, as it does a second after the last key.
  void Type(A action, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    Editor(action)->clear();
    QSignalSpy finished(Editor(action), &QKeySequenceEdit::editingFinished);
    QTest::keyClick(Editor(action), key, modifiers);
    ASSERT_TRUE(finished.wait(5000));
  }
  // The binding start-up reads from the saved file for `action`, as text
  // ("off" for none; "default" where the file names none).
  std::string SavedBinding(A action) const {
    QSettings settings(path_, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Shortcuts"));
    const QString key = QString::fromUtf8(SettingsKey(action).data());
    if (!settings.contains(key)) return "default";
    std::string problem;
    const ShortcutBinding binding = BindingFromSetting(action, settings.value(key).toString().toStdString(), problem);
    EXPECT_EQ(problem, "");
    return binding.keys ? KeyCombinationText(*binding.keys) : "off";
  }

  fs::path folder_;
  QString path_;
  std::unique_ptr<ShortcutsDialog> dialog_;
};

TEST_F(ShortcutsDialogTest, OkSavesTheTypedKeysAndAClearedShortcutAsOff) {
  QSignalSpy saved(dialog_.get(), &ShortcutsDialog::Saved);
  Type(A::FactorUp, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  Type(A::FactorDown, Qt::Key_F11, Qt::MetaModifier | Qt::ShiftModifier);
  Editor(A::StartStop)->clear();
  EXPECT_EQ(Problem(), QString());
  ASSERT_TRUE(Button(QDialogButtonBox::Ok)->isEnabled());
  QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(SavedBinding(A::StartStop), "off");
  EXPECT_EQ(SavedBinding(A::FactorUp), "Ctrl+Alt+F");
  EXPECT_EQ(SavedBinding(A::FactorDown), "Shift+Super+F11");
}

TEST_F(ShortcutsDialogTest, KeysThatCannotWorkDisableOkAndSayWhy) {
  struct Row {
    const char* what;
    A action;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* problem;
  };
  const Row rows[] = {
      {"a key alone", A::FactorUp, Qt::Key_PageUp, Qt::NoModifier,
       "Factor up: Page_Up needs Ctrl, Alt or Super with it, or it would take the key from every program."},
      {"Shift is not enough", A::StartStop, Qt::Key_G, Qt::ShiftModifier,
       "Start/Stop: Shift+G needs Ctrl, Alt or Super with it, or it would take the key from every program."},
      {"one combination for two actions", A::FactorDown, Qt::Key_Insert, Qt::ControlModifier | Qt::AltModifier,
       "Ctrl+Alt+Insert is given to both Start/Stop and factor down."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Type(row.action, row.key, row.modifiers);
    EXPECT_EQ(Problem().toStdString(), row.problem);
    EXPECT_FALSE(Button(QDialogButtonBox::Ok)->isEnabled());
    QTest::keyClick(dialog_.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(fs::exists(folder_ / "shortcuts.ini"));
    QTest::mouseClick(Button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);
    EXPECT_EQ(Problem(), QString());
    EXPECT_TRUE(Button(QDialogButtonBox::Ok)->isEnabled());
  }
}

TEST_F(ShortcutsDialogTest, CancelWritesNothingAndRestoreDefaultsSavesTheDefaults) {
  Type(A::FactorUp, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
  QTest::mouseClick(Button(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(folder_ / "shortcuts.ini"));

  dialog_->show();
  Editor(A::StartStop)->clear();
  QTest::mouseClick(Button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);
  QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(SavedBinding(A::StartStop), "Ctrl+Alt+Insert");
  EXPECT_EQ(SavedBinding(A::FactorUp), "Ctrl+Alt+Page_Up");
  EXPECT_EQ(SavedBinding(A::FactorDown), "Ctrl+Alt+Page_Down");
}

// Return, Escape and BackSpace alone can be no shortcut: typed into an
// editor they are OK, Cancel and clearing, as in the desktop's own shortcut
// editors, so the keyboard alone can finish the dialog.
TEST_F(ShortcutsDialogTest, ReturnEscapeAndBackSpaceInAnEditorAreTheDialogsKeys) {
  Type(A::FactorUp, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(Editor(A::FactorUp), Qt::Key_Escape);
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_FALSE(fs::exists(folder_ / "shortcuts.ini"));

  dialog_->show();
  Type(A::FactorUp, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(Editor(A::FactorDown), Qt::Key_Backspace);
  EXPECT_TRUE(Editor(A::FactorDown)->keySequence().isEmpty());
  // Return while the editor still records: the combination typed counts.
  Editor(A::StartStop)->clear();
  QTest::keyClick(Editor(A::StartStop), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(Editor(A::StartStop), Qt::Key_Return);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(SavedBinding(A::StartStop), "Ctrl+Alt+S");
  EXPECT_EQ(SavedBinding(A::FactorUp), "Ctrl+Alt+U");
  EXPECT_EQ(SavedBinding(A::FactorDown), "off");

  // With a key that cannot work, Return leaves the dialog open.
  dialog_->show();
  Type(A::FactorUp, Qt::Key_PageUp, Qt::NoModifier);
  QTest::keyClick(Editor(A::FactorUp), Qt::Key_Return);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(SavedBinding(A::FactorUp), "Ctrl+Alt+U");
}

TEST_F(ShortcutsDialogTest, SavingKeepsTheRestOfTheFile) {
  {
    std::ofstream file(folder_ / "shortcuts.ini");
    file << "[Shortcuts]\nStartStop=Ctrl+Alt+Pause\n\n[Other]\nkept=yes\n";
  }
  Type(A::FactorDown, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
  QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(SavedBinding(A::FactorDown), "Ctrl+Alt+D");
  QSettings settings(path_, QSettings::IniFormat);
  EXPECT_EQ(settings.value(QStringLiteral("Other/kept")).toString(), QStringLiteral("yes"));
}

TEST_F(ShortcutsDialogTest, AFileThatCannotBeWrittenKeepsTheDialogOpenAndSaysSo) {
  // The settings folder is a file: nothing can be written under it.
  const fs::path blocked = folder_ / "blocked";
  std::ofstream(blocked) << "a file";
  ShortcutsDialog dialog(QString::fromStdString((blocked / "shortcuts.ini").string()), {});
  QSignalSpy saved(&dialog, &ShortcutsDialog::Saved);
  dialog.show();
  auto* editor = dialog.findChild<QKeySequenceEdit*>(QStringLiteral("StartStop"));
  QSignalSpy finished(editor, &QKeySequenceEdit::editingFinished);
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(finished.wait(5000));
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(saved.count(), 0);
  const auto* problem = dialog.findChild<QLabel*>(QStringLiteral("problem"));
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(problem->isVisible());
  EXPECT_EQ(problem->text().toStdString(),
            "The keys could not be saved in " + (blocked / "shortcuts.ini").string() + ": its folder cannot be made.");
}

// Every key a shortcut can have goes from the settings file's text to the
// editor's combination and back unchanged.
TEST(KeySequenceConversion, EveryShortcutKeyRoundTrips) {
  std::vector<std::string> keys = {"Insert", "Delete", "Home", "End", "Page_Up", "Page_Down", "Pause",
                                   "Print", "Scroll_Lock", "Up", "Down", "Left", "Right", "Space",
                                   "Tab", "Return", "Escape", "BackSpace", "A", "Z", "0", "9", "F1", "F24"};
  for (const std::string& key : keys) {
    for (const std::string modifiers : {"Ctrl+Alt+", "Shift+Super+", "Ctrl+Alt+Shift+Super+"}) {
      SCOPED_TRACE(modifiers + key);
      const std::optional<KeyCombination> combination = ReadKeyCombination(modifiers + key);
      ASSERT_TRUE(combination.has_value());
      const std::optional<KeyCombination> back = X11CombinationOf(QtCombinationOf(*combination));
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(KeyCombinationText(*back), modifiers + key);
    }
  }
  EXPECT_FALSE(X11CombinationOf(QKeyCombination(Qt::ControlModifier, Qt::Key_VolumeUp)).has_value());
}

}  // namespace
}  // namespace tardix
