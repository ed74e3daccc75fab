// The framework-style error box.
#include "widget_kit/error_box.h"

#include <QMessageBox>

namespace tardix {

// Words and shows a modal error box: "Disk full" gains a full stop, while "Failed!" and an empty
// message stay unchanged, since '!' sorts before '.'.
QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), ErrorBoxText(message),
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

}  // namespace tardix
