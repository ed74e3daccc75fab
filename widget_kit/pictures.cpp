// Building icons from the compiled-in pictures.
#include "widget_kit/pictures.h"

#include <QPixmap>

// Q_INIT_RESOURCE must be used outside any namespace (Qt manual, "The Qt
// Resource System", resources in a library).
static void InitTardixResources() { Q_INIT_RESOURCE(resources); }

namespace tardix {

void InitPictures() {
  static const bool done = (InitTardixResources(), true);
  (void)done;
}

QIcon ButtonIcon(const char* normal, const char* disabled) {
  InitPictures();
  QIcon icon;
  const QPixmap picture(QString::fromLatin1(normal));
  icon.addPixmap(picture, QIcon::Normal);
  if (disabled != nullptr) {
    icon.addPixmap(QPixmap(QString::fromLatin1(disabled)), QIcon::Disabled);
  }
  return icon;
}

QIcon ProgramIcon() {
  InitPictures();
  return QIcon(QString::fromLatin1(kProgramIconPicture));
}

}  // namespace tardix
