// The dialog in which the user changes the global shortcuts' keys: one key
// sequence editor per action, each cleared to switch its shortcut off,
// Restore Defaults, and OK, which writes the settings file. OK stays
// disabled, with the reason shown, while a combination has no Ctrl, Alt or
// Super, or one combination is given to two actions. GUI thread only.
#pragma once

#include <array>
#include <vector>

#include <QDialog>
#include <QString>

#include "desktop_control/shortcut_bindings.h"

class QDialogButtonBox;
class QKeySequenceEdit;
class QLabel;

namespace tardix {

class ShortcutsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `current` (one binding per action, in the order of the defaults)
  // and saves to the settings file at `settings_path`.
  ShortcutsDialog(QString settings_path, const std::vector<ShortcutBinding>& current, QWidget* parent = nullptr);
  ~ShortcutsDialog() override;

  // The bindings as the editors show them; a key that cannot be a
  // shortcut reads as off.
  std::vector<ShortcutBinding> Bindings() const;

  // Writes the file; the dialog closes only when that worked, otherwise it
  // says why and stays open.
  void accept() override;

 protected:
  // Return, Escape and BackSpace typed into an editor: OK, Cancel and
  // clearing it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // The settings file now holds the new keys.
  void Saved();

 private:
  void Show(const std::vector<ShortcutBinding>& bindings);
  // Why the keys shown cannot be saved; empty when they can.
  QString Problem() const;
  void Check();

  QString settings_path_;
  std::array<QKeySequenceEdit*, 3> editors_{};
  QLabel* problem_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace tardix
