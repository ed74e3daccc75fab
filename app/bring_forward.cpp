// Bringing the main window forward.
#include "app/bring_forward.h"

#include <QApplication>
#include <QWidget>

namespace tardix {

// Brings a window to the front, clearing only the minimized bit so that a maximized one stays
// maximized, and raises an open modal dialog last, above it.
void BringForward(QWidget* window) {
  if (window == nullptr) return;
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
    modal->raise();
    modal->activateWindow();
  }
}

}  // namespace tardix
