// The About box `TAboutBox`: the program's icon, name, version and tagline
// in a small fixed-size modal dialog. Created hidden at start-up and kept for
// the whole run by the main window, which shows it with exec(). GUI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tardix {

class TPanel;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // The controls keep their first design's names, which the tests and the
  // accessibility tree use.
  TPanel* Panel1 = nullptr;         // the sunken panel around the texts
  QLabel* ProgramIcon = nullptr;    // the program's icon
  QLabel* ProductName = nullptr;    // the name, "Tardix!!!"
  QLabel* Version = nullptr;        // the version, "Version 1.2beta"
  QLabel* Comments = nullptr;       // the tagline, "Let me  Kill your CPU!!!!"
  QPushButton* OKButton = nullptr;  // closes the box

  // Closes the box.
  void OKButtonClick();

  // Centres the box on the screen the first time it is shown; every later
  // time it opens where it was left.
  void setVisible(bool visible) override;

 protected:
  // The box has no cancel button, so Escape does nothing. The close box and
  // the system menu still close it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CentreOnScreen();

  bool placed_ = false;
};

}  // namespace tardix
