// The About box `TAboutBox`: the program's icon, name, version and tagline
// in a small fixed-size modal dialog. Created hidden at start-up and kept for
// the whole run; the main window shows it with exec(). GUI thread only.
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

  TPanel* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Comments = nullptr;
  QPushButton* OKButton = nullptr;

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

// The one About box, created by the program entry.
extern TAboutBox* AboutBox;

}  // namespace tardix
