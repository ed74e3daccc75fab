// The program entry: the application title, then the main window, the About
// box and the properties dialog, in that order, then the event loop. The
// program does not leave the loop in the ordinary way: closing the main
// window ends the process.
#include <QApplication>

#include "app/about_box.h"
#include "app/error_box.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "launchbox/widgets/properties_dialog.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The title names the program to the desktop and captions error boxes.
  // It is deliberately not the display name, which Qt would append to every
  // window caption.
  QApplication::setApplicationName(QString::fromLatin1(tardix::kApplicationTitle));
  QApplication::setApplicationVersion(QStringLiteral(TARDIX_PRODUCT_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("tardix"));
  QApplication::setWindowIcon(tardix::ProgramIcon());

  tardix::Form1 = new tardix::TForm1();
  tardix::AboutBox = new tardix::TAboutBox(tardix::Form1);
  tardix::Properties = new tardix::TProperties(tardix::Form1);
  tardix::Form1->show();
  return application.exec();
}
