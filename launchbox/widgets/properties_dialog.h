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

  // The controls keep their first design's names, which the tests and the
  // accessibility tree use.
  QLabel* Label3 = nullptr;         // "Application name:", over txtName
  QLineEdit* txtName = nullptr;     // the entry's name
  QLabel* Label1 = nullptr;         // "Application path:", over txtPath
  QLineEdit* txtPath = nullptr;     // the program's path; a double-click asks for a file
  QLabel* Label2 = nullptr;         // "Slow down factor :", over the spin button
  TSpinButton* SpinButton1 = nullptr;  // steps the factor up and down
  TGauge* Gauge1 = nullptr;         // the entry's factor as a percentage
  QPushButton* btnOk = nullptr;     // stores the entry and saves the file
  QPushButton* btnCancel = nullptr; // closes without storing

  // True when Add opened the dialog (OK appends an entry), false when
  // Properties did (OK replaces the selected one).
  bool AddingNew = false;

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

  void SpinButton1UpClick();     // one step up, to at most 98
  void SpinButton1DownClick();   // one step down, to at least 1
  void txtPathDblClick();        // the file dialog fills txtPath
  void btnOkClick();             // stores the entry (AddingNew decides how) and saves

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

}  // namespace tardix
