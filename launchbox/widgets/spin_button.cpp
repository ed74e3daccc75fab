// The spin button's two arrow buttons, their pictures and their repeat.
#include "launchbox/widgets/spin_button.h"

#include <QIcon>
#include <QToolButton>

#include "widget_kit/pictures.h"

namespace tardix {
namespace {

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
      up_(ArrowButton(this, "UpButton", ButtonIcon(kSpinUpPicture))),
      down_(ArrowButton(this, "DownButton", ButtonIcon(kSpinDownPicture))) {
  setFocusPolicy(Qt::NoFocus);
  // An arrow steps when it goes down, not when it comes up: `pressed` comes
  // with the press, again with each auto-repeat while the arrow is held,
  // and when a held press moves back onto the arrow. `clicked` would come
  // only on the release.
  connect(up_, &QToolButton::pressed, this, &TSpinButton::UpClick);
  connect(down_, &QToolButton::pressed, this, &TSpinButton::DownClick);
}

void TSpinButton::resizeEvent(QResizeEvent*) {
  // Up takes the upper half, Down the rest.
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace tardix
