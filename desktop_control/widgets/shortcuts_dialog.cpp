// Editing the global shortcuts' keys and saving them.
#include "desktop_control/widgets/shortcuts_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop_control/shortcuts_file.h"
#include "desktop_control/widgets/key_sequence_conversion.h"

namespace tardix {
namespace {

// Fills one key sequence editor per action from a list of bindings, reads them back into such a
// list and saves it to the settings file. A changed sequence leads to Check(), which shows what
// Problem() finds and enables OK only when it finds nothing; accept() asks Problem() once more
// before it writes. The index ties the parts together: editors_[i] belongs to kActions[i] in the
// constructor, Show(), Bindings() and Problem(), so the two arrays must keep the same length and
// order.
constexpr std::array kActions = {ShortcutAction::StartStop, ShortcutAction::FactorUp, ShortcutAction::FactorDown};

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Capitalised(std::string_view text) {
  QString capitalised = Text(text);
  if (!capitalised.isEmpty()) capitalised[0] = capitalised[0].toUpper();
  return capitalised;
}

}  // namespace

ShortcutsDialog::ShortcutsDialog(QString settings_path, const std::vector<ShortcutBinding>& current, QWidget* parent)
    : QDialog(parent), settings_path_(std::move(settings_path)) {
  setWindowTitle(QStringLiteral("Tardix shortcuts"));
  auto* layout = new QVBoxLayout(this);
  auto* about = new QLabel(
      QStringLiteral("These keys work whichever window has the focus. Press a combination with Ctrl, Alt or "
                     "Super; clear one to switch its shortcut off."),
      this);
  about->setWordWrap(true);
  layout->addWidget(about);
  auto* form = new QFormLayout;
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    editors_[i] = new QKeySequenceEdit(this);
    editors_[i]->setClearButtonEnabled(true);
    editors_[i]->setObjectName(Text(SettingsKey(kActions[i])));
    editors_[i]->installEventFilter(this);
    form->addRow(Capitalised(ActionName(kActions[i])) + QLatin1Char(':'), editors_[i]);
    connect(editors_[i], &QKeySequenceEdit::keySequenceChanged, this, [this, i](const QKeySequence& sequence) {
      // A shortcut is one combination: the editor would go on recording.
      if (sequence.count() > 1) editors_[i]->setKeySequence(QKeySequence(sequence[0]));
      // Cutting the sequence above signals again, so this handler has by then run once for the
      // shortened one. Ctrl+A followed by Ctrl+B thus ends as Ctrl+A, and that is what gets
      // checked.
      Check();
    });
  }
  layout->addLayout(form);
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setWordWrap(true);
  layout->addWidget(problem_);
  buttons_ = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
  layout->addWidget(buttons_);
  // The dialog grows with the problem line instead of squeezing the
  // editors.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  connect(buttons_, &QDialogButtonBox::accepted, this, &ShortcutsDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &ShortcutsDialog::reject);
  connect(buttons_->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, [this] {
    const auto defaults = DefaultShortcutBindings();
    // Only the editors change here: the file keeps its keys until OK, so Cancel still drops the
    // defaults.
    Show({defaults.begin(), defaults.end()});
  });
  // Comes last because it leads to Check(), which needs problem_ and the OK button to exist.
  Show(current);
}

ShortcutsDialog::~ShortcutsDialog() {
  // QDialog's destructor hides the dialog, and an editor still recording
  // then finishes and signals: by then this part of the dialog is gone, so
  // nothing of the editors may reach it any more.
  for (QKeySequenceEdit* editor : editors_) {
    editor->removeEventFilter(this);
    disconnect(editor, nullptr, this, nullptr);
  }
}

bool ShortcutsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  // Return, Escape and BackSpace alone can be no shortcut (each needs Ctrl,
  // Alt or Super), so an editor leaves them to the dialog, as the keys of
  // the desktop's own shortcut editors do: OK, Cancel, clear.
  const auto* key = static_cast<QKeyEvent*>(event);
  // Enter on the number pad carries KeypadModifier, so that bit is ignored. With another modifier,
  // as in Ctrl+Return, the key goes on to the editor and is recorded.
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The key is consumed even while OK is disabled; otherwise the editor would record it as a
      // shortcut.
      if (buttons_->button(QDialogButtonBox::Ok)->isEnabled()) accept();
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Backspace:
      // The cast holds because the constructor installs this filter on the editors alone.
      static_cast<QKeySequenceEdit*>(watched)->clear();
      return true;
    default:
      return false;
  }
}

// An action with no binding, or with one that has no keys, gets an empty editor. If an action
// occurs twice, its last binding with keys wins.
void ShortcutsDialog::Show(const std::vector<ShortcutBinding>& bindings) {
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    QKeySequence sequence;
    for (const ShortcutBinding& binding : bindings) {
      if (binding.action == kActions[i] && binding.keys) sequence = QKeySequence(QtCombinationOf(*binding.keys));
    }
    editors_[i]->setKeySequence(sequence);
  }
  // An editor given the sequence it already has sends no signal, as when all shortcuts are off at
  // the first showing, so the check can't be left to the signals.
  Check();
}

// Gives one entry per action in the order of kActions, also for those switched off, whose keys
// stay empty.
std::vector<ShortcutBinding> ShortcutsDialog::Bindings() const {
  std::vector<ShortcutBinding> bindings;
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    const QKeySequence sequence = editors_[i]->keySequence();
    ShortcutBinding binding{kActions[i], std::nullopt};
    if (!sequence.isEmpty()) {
      const std::optional<KeyCombination> keys = X11CombinationOf(sequence[0]);
      // The detour through the text applies the rule Problem() uses: a combination
      // ReadKeyCombination() refuses, such as a key without Ctrl, Alt or Super, comes out as off.
      if (keys) binding.keys = ReadKeyCombination(KeyCombinationText(*keys));
    }
    bindings.push_back(binding);
  }
  return bindings;
}

// Reports the first problem in the order of kActions. An empty editor is no problem, since it
// means the shortcut is off.
QString ShortcutsDialog::Problem() const {
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    const QKeySequence sequence = editors_[i]->keySequence();
    if (sequence.isEmpty()) continue;
    const QString action = Capitalised(ActionName(kActions[i]));
    const std::optional<KeyCombination> keys = X11CombinationOf(sequence[0]);
    if (!keys) {
      return action + QStringLiteral(": %1 cannot be a shortcut's key.")
                          .arg(QKeySequence(sequence[0].key()).toString(QKeySequence::NativeText));
    }
    if (!ReadKeyCombination(KeyCombinationText(*keys))) {
      return action + QStringLiteral(": %1 needs Ctrl, Alt or Super with it, or it would take the key from "
                                     "every program.")
                          .arg(Text(KeyCombinationText(*keys)));
    }
  }
  // Clashes are looked for only after each key has passed by itself: Bindings() turns an unusable
  // key into off, which would hide it from this comparison.
  const std::string clash = ClashOf(Bindings());
  return clash.empty() ? QString() : Text(clash) + QLatin1Char('.');
}

// Also replaces a save failure shown by accept(), so that message lasts until the keys next change
// or another check runs.
void ShortcutsDialog::Check() {
  const QString problem = Problem();
  problem_->setText(problem);
  problem_->setVisible(!problem.isEmpty());
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void ShortcutsDialog::accept() {
  // The editors name a combination only once they stop recording: Return
  // pressed before that meets the check here.
  if (!Problem().isEmpty()) {
    Check();
    return;
  }
  const std::optional<std::string> failure =
      SaveShortcutsFile(QFile::encodeName(settings_path_).toStdString(), Bindings(), platform::SystemFileOps());
  // OK stays enabled after a failed write, so the user can try again with the same keys.
  if (failure) {
    problem_->setText(
        QStringLiteral("The keys could not be saved in %1: %2.").arg(settings_path_, QString::fromStdString(*failure)));
    problem_->setVisible(true);
    return;
  }
  // Sent only once the file is written, and before the dialog closes.
  emit Saved();
  QDialog::accept();
}

}  // namespace tardix
