// The properties dialog `TProperties`: the modal window in which one launch
// list entry's name, path and slow-down factor are set. Its OK button stores
// the entry in the main window's launch list and saves the file; Cancel, Esc
// and the close box discard what was typed. GUI thread only.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tardix {

class TGauge;
class TOpenDialog;
class TSpinButton;

// What OK stores into and saves: the main window's launch list. The dialog
// holds it only while it is shown.
class PropertiesOwner {
 public:
  virtual ~PropertiesOwner() = default;
  // The entry Properties opened the dialog for, -1 when none.
  virtual int SelectedIndex() const = 0;
  virtual void AppendEntry(std::string name, std::string path, std::string factor) = 0;
  virtual void ReplaceEntry(int index, std::string name, std::string path, std::string factor) = 0;
  virtual void SaveLaunchList() = 0;
  // The file dialog that a double-click in the path field runs.
  virtual TOpenDialog* OpenDialog() = 0;
};

class TProperties : public QDialog {
  Q_OBJECT

 public:
  explicit TProperties(QWidget* parent = nullptr);

  QLabel* Label3 = nullptr;
  QLineEdit* txtName = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* txtPath = nullptr;
  QLabel* Label2 = nullptr;
  TSpinButton* SpinButton1 = nullptr;
  TGauge* Gauge1 = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  // The fields hold bytes and show them decoded. Name()/Path() give back the
  // bytes last set when the user left the field's text as it was shown, and
  // the shown text encoded otherwise.
  void SetName(const std::string& bytes);
  void SetPath(const std::string& bytes);
  std::string Name() const;
  std::string Path() const;

  // Shows the dialog modally with `owner` as the list that OK acts on;
  // returns when it is closed. The result is not reported: OK decides.
  void ShowModal(PropertiesOwner& owner);

  void SpinButton1UpClick();
  void SpinButton1DownClick();
  void txtPathDblClick();
  void btnOkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct FieldBytes {
    std::string bytes;
    QString shown;
  };
  static std::string FieldValue(const QLineEdit* field, const FieldBytes& original);

  FieldBytes name_;
  FieldBytes path_;
  PropertiesOwner* owner_ = nullptr;
};

// The one properties dialog, created at start-up.
extern TProperties* Properties;
// True when Add opened the dialog, false when Properties did.
extern bool AddingNew;

}  // namespace tardix
