// Painting and clamping of the bar gauge.
#include "widget_kit/gauge.h"

#include <algorithm>

#include <QAccessible>
#include <QPainter>

#include "widget_kit/gauge_accessibility.h"

namespace tardix {

TGauge::TGauge(QWidget* parent) : QWidget(parent) { GaugeAccessibility::Install(); }

void TGauge::SetProgress(int value) {
  const int clamped = std::clamp(value, min_value_, max_value_);
  if (clamped == progress_) return;
  const int shown = PercentDone();
  progress_ = clamped;
  update();
  if (PercentDone() != shown && QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, PercentDone());
    QAccessible::updateAccessibility(&changed);
  }
}

int TGauge::PercentDone() const {
  const int range = max_value_ - min_value_;
  return range == 0 ? 0 : (progress_ - min_value_) * 100 / range;
}

QString TGauge::PercentText() const { return QString::number(PercentDone()) + QLatin1Char('%'); }

void TGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box = rect();
  painter.fillRect(box, Qt::white);
  painter.setPen(Qt::gray);
  painter.drawRect(box.adjusted(0, 0, -1, -1));

  const QRect inner = box.adjusted(1, 1, -1, -1);
  const int range = max_value_ - min_value_;
  const int filled = range == 0 ? 0 : inner.width() * (progress_ - min_value_) / range;
  const QRect bar(inner.left(), inner.top(), filled, inner.height());
  painter.fillRect(bar, Qt::black);

  // The text is drawn twice, each time clipped to one part: in the bar's
  // colour over the empty part and in the background's over the bar, so
  // every character stays readable wherever the bar ends. Without smoothing:
  // at this size its edges would be grey, which reads as neither colour
  // over either part; solid pixels show the two colours only, as the
  // bitmap fonts of gauges of this kind did.
  const QString text = PercentText();
  QFont solid = font();
  solid.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(solid);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  const QRect empty(bar.right() + 1, inner.top(), inner.right() - bar.right(), inner.height());
  painter.setClipRect(empty);
  painter.setPen(Qt::black);
  painter.drawText(inner, Qt::AlignCenter, text);
  painter.setClipRect(bar);
  painter.setPen(Qt::white);
  painter.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace tardix
