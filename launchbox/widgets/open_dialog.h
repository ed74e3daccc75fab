// The main window's file-open dialog `OpenDialog1`: asks for one existing
// program file and remembers the full name it last returned.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tardix {

class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  // The dialog opens over `parent`, which also owns this object.
  explicit TOpenDialog(QWidget* parent);

  // Runs the dialog modally on the GUI thread. True when the user chose a
  // file; FileName() is then its full name. A cancel leaves FileName() as
  // it was. The dialog offers FileName() as its initial choice and never
  // changes the process's current directory.
  bool Execute();

  // The full name the dialog last returned, empty before the first choice.
  QString FileName() const { return file_name_; }

  // The object name of the file dialog while it runs, for tests.
  static constexpr char kDialogObjectName[] = "OpenDialog1";
  // The one filter the dialog offers: files the user may run, and folders.
  static constexpr char kFilter[] = "Application (*)";

 private:
  QWidget* parent_;
  QString file_name_;
};

}  // namespace tardix
