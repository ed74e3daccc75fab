// The spin button's two arrow buttons, their pictures and their repeat.
#include "launchbox/widgets/spin_button.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QToolButton>

#include "app/pictures.h"

namespace tardix {
namespace {

// 7 x 4 black triangles drawn for the spin button (resources/).
constexpr char kUpArrowPicture[] = ":/tardix/properties_up.xpm";
constexpr char kDownArrowPicture[] = ":/tardix/properties_down.xpm";

// The picture from the resources, or the same triangle painted here while
// the resources do not carry it.
QIcon ArrowIcon(const char* picture, bool up) {
  InitPictures();
  if (QFile::exists(picture)) return QIcon(picture);
  QPixmap pixmap(7, 4);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  const QPolygon triangle = up ? QPolygon({QPoint(3, 0), QPoint(7, 4), QPoint(0, 4)})
                               : QPolygon({QPoint(0, 0), QPoint(7, 0), QPoint(3, 4)});
  painter.drawPolygon(triangle);
  return QIcon(pixmap);
}

QToolButton* ArrowButton(QWidget* parent, const char* name, const QIcon& icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(icon);
  button->setIconSize(QSize(7, 4));
  button->setAutoRepeat(true);
  button->setAutoRepeatDelay(TSpinButton::kRepeatDelayMs);
  button->setAutoRepeatInterval(TSpinButton::kRepeatIntervalMs);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TSpinButton::TSpinButton(QWidget* parent)
    : QWidget(parent),
      up_(ArrowButton(this, "UpButton", ArrowIcon(kUpArrowPicture, true))),
      down_(ArrowButton(this, "DownButton", ArrowIcon(kDownArrowPicture, false))) {
  setFocusPolicy(Qt::NoFocus);
  connect(up_, &QToolButton::clicked, this, &TSpinButton::UpClick);
  connect(down_, &QToolButton::clicked, this, &TSpinButton::DownClick);
}

void TSpinButton::resizeEvent(QResizeEvent*) {
  // Up takes the upper half, Down the rest.
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace tardix
