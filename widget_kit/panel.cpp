// Bevel painting for TPanel.
#include "widget_kit/panel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace tardix {

TPanel::TPanel(QWidget* parent, Bevels bevels) : QFrame(parent), bevels_(bevels) {
  setFrameStyle(QFrame::NoFrame);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool outer_sunken = bevels_ == Bevels::LoweredOuterRaisedInner;
  const QRect outer = rect();
  // One pixel in on each side, so the rings touch without overlapping: a 100 x 50 panel has a 98 x
  // 48 inner ring.
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  qDrawShadeRect(&painter, outer, palette(), outer_sunken, 1);
  // Negating the flag keeps the two bevels opposite.
  qDrawShadeRect(&painter, inner, palette(), !outer_sunken, 1);
}

}  // namespace tardix
