// The properties dialog's controls, its spin button, path double-click and OK.
#include "launchbox/widgets/properties_dialog.h"

#include <algorithm>
#include <limits>

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widget_kit/pictures.h"
#include "widget_kit/placement.h"
#include "widget_kit/window_font.h"
#include "launchbox/factor_text.h"
#include "launchbox/widgets/byte_text.h"
#include "launchbox/widgets/open_dialog.h"
#include "launchbox/widgets/spin_button.h"
#include "launchbox/widgets/line_break_check.h"
#include "throttle/factor.h"
#include "widget_kit/gauge.h"

namespace tardix {

namespace {

// The outer window was designed at 236 x 228 with a sizeable frame of 4 and
// a title bar of 19; Qt sizes the part inside the frame.
constexpr QSize kClientSize(228, 201);
constexpr QPoint kDesignedPosition(334, 169);

}  // namespace

TProperties::TProperties(QWidget* parent) : QDialog(parent) {
  Label3 = Place(new QLabel("Application name:", this), "Label3", 8, 8, 84, 13);
  txtName = Place(new QLineEdit(this), "txtName", 8, 24, 217, 21);
  Label1 = Place(new QLabel("Application path:", this), "Label1", 8, 56, 79, 13);
  txtPath = Place(new QLineEdit(this), "txtPath", 8, 72, 217, 21);
  Label2 = Place(new QLabel("Slow down factor :", this), "Label2", 8, 104, 88, 13);
  SpinButton1 = Place(new TSpinButton(this), "SpinButton1", 8, 120, 49, 33);
  Gauge1 = Place(new TGauge(this), "Gauge1", 64, 120, 161, 33);
  btnOk = Place(new QPushButton(ButtonIcon(kOkPicture), "OK", this),
                "btnOk", 8, 168, 81, 25);
  btnCancel = Place(
      new QPushButton(ButtonIcon(kCancelPicture), "Cancel", this),
      "btnCancel", 144, 168, 81, 25);
  // The labels above them name the edit fields.
  Label3->setBuddy(txtName);
  Label1->setBuddy(txtPath);
  // No length limit (QLineEdit's default is 32767): a field left as it was
  // gives back all its bytes.
  for (QLineEdit* field : {txtName, txtPath}) field->setMaxLength(std::numeric_limits<int>::max());

  // OK is the default button: Enter in an edit field presses it. A button
  // that has the focus takes Enter itself, so Enter on a focused Cancel
  // cancels. Esc and the close box reject, as Cancel does.
  btnOk->setDefault(true);
  btnOk->setAutoDefault(true);
  btnCancel->setAutoDefault(true);

  connect(SpinButton1, &TSpinButton::UpClick, this, &TProperties::SpinButton1UpClick);
  connect(SpinButton1, &TSpinButton::DownClick, this, &TProperties::SpinButton1DownClick);
  connect(btnOk, &QPushButton::clicked, this, [this] {
    btnOkClick();
    accept();  // the dialog closes whatever OK did
  });
  connect(btnCancel, &QPushButton::clicked, this, &TProperties::reject);
  txtPath->installEventFilter(this);

  setTabOrder(txtName, txtPath);
  setTabOrder(txtPath, btnOk);
  setTabOrder(btnOk, btnCancel);

  setFont(WindowFont(11));
  // The labels were laid out to fit their text in the original face; where
  // the stand-in face runs wider they grow to the right rather than clip.
  for (QLabel* label : {Label3, Label1, Label2}) {
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
  }
  setWindowTitle("Properties");
  // A sizeable frame with system menu, minimise and maximise boxes, like any
  // top-level window; a dialog's frame in Qt has neither box.
  setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  resize(kClientSize);
  move(kDesignedPosition);
}

void TProperties::SetName(const std::string& bytes) {
  name_ = {bytes, BytesToDisplay(bytes)};
  txtName->setText(name_.shown);
}

void TProperties::SetPath(const std::string& bytes) {
  path_ = {bytes, BytesToDisplay(bytes)};
  txtPath->setText(path_.shown);
}

std::string TProperties::FieldValue(const QLineEdit* field, const FieldBytes& original) {
  if (field->text() == original.shown) return original.bytes;
  return DisplayToBytes(field->text());
}

std::string TProperties::Name() const { return FieldValue(txtName, name_); }
std::string TProperties::Path() const { return FieldValue(txtPath, path_); }

void TProperties::ShowModal(PropertiesOwner& owner) {
  owner_ = &owner;
  exec();
  owner_ = nullptr;
}

void TProperties::SpinButton1UpClick() {
  // Up stops at the track bar's top; 99 and 100 come only from the file.
  if (Gauge1->Progress() >= kMaximumFactor) return;
  Gauge1->SetProgress(Gauge1->Progress() + 1);
}

void TProperties::SpinButton1DownClick() {
  // Down stops at 1; the 0 that Add starts with stays until Up is pressed.
  if (Gauge1->Progress() > 1) Gauge1->SetProgress(Gauge1->Progress() - 1);
}

void TProperties::txtPathDblClick() {
  if (owner_ == nullptr) return;
  TOpenDialog* dialog = owner_->OpenDialog();
  // Chosen or cancelled alike: the field takes the name the file dialog
  // returned last, empty if it never returned one.
  dialog->Execute();
  txtPath->setText(dialog->FileName());
}

void TProperties::btnOkClick() {
  if (owner_ == nullptr) return;
  // A text of blanks is not empty; nothing is trimmed.
  if (!txtName->text().isEmpty() && !txtPath->text().isEmpty()) {
    std::string name = Name();
    std::string path = Path();
    // A line break cannot be stored: nothing is stored and nothing saved.
    if (!CheckNoLineBreaks(this, name, path)) return;
    std::string factor = FactorToText(Gauge1->Progress());
    if (AddingNew) {
      owner_->AppendEntry(std::move(name), std::move(path), std::move(factor));
    } else {
      owner_->ReplaceEntry(owner_->SelectedIndex(), std::move(name), std::move(path),
                           std::move(factor));
    }
  }
  // Every OK saves, also one that stored nothing.
  owner_->SaveLaunchList();
}

bool TProperties::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtPath && event->type() == QEvent::MouseButtonDblClick) {
    txtPathDblClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tardix
