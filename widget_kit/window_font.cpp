// The windows' font choice.
#include "widget_kit/window_font.h"

#include <QStringList>

namespace tardix {

QFont WindowFont(int pixel_height) {
  QFont font(QStringLiteral("Liberation Sans"));
  // Families are tried in this order; the style hint guides the choice if none matches.
  font.setFamilies(QStringList() << QStringLiteral("Liberation Sans") << QStringLiteral("Arimo")
                                  << QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  // Pixels, not points, keep the height independent of screen DPI.
  font.setPixelSize(pixel_height);
  return font;
}

}  // namespace tardix
