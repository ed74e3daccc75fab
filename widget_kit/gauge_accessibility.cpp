// The gauge's accessible interface and its factory.
#include "widget_kit/gauge_accessibility.h"

#include "widget_kit/gauge.h"

namespace tardix {
namespace {

// Qt tries an object's own class name, then its base classes. Returning null passes the object on
// to other factories, so widgets that aren't gauges keep their usual interfaces.
QAccessibleInterface* GaugeFactory(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String(TGauge::staticMetaObject.className())) return nullptr;
  auto* gauge = qobject_cast<TGauge*>(object);
  return gauge == nullptr ? nullptr : new GaugeAccessibility(gauge);
}

}  // namespace

GaugeAccessibility::GaugeAccessibility(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

void GaugeAccessibility::Install() {
  // A function-local static runs its initialiser on the first call only, so each further gauge
  // constructed skips the registration.
  static const bool installed = [] {
    QAccessible::installFactory(&GaugeFactory);
    return true;
  }();
  (void)installed;
}

// The cast holds because the constructor accepts nothing but a TGauge.
TGauge* GaugeAccessibility::Gauge() const { return static_cast<TGauge*>(widget()); }

void* GaugeAccessibility::interface_cast(QAccessible::InterfaceType type) {
  // The cast matters: with two base classes, the value interface sits at a different address from
  // `this`, and a void pointer can't be adjusted later.
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString GaugeAccessibility::text(QAccessible::Text type) const {
  switch (type) {
    case QAccessible::Name:
      if (!Gauge()->accessibleName().isEmpty()) return Gauge()->accessibleName();
      return Gauge()->PercentText();
    case QAccessible::Value:
      return Gauge()->PercentText();
    default:
      // Description falls back to the hint (tool tip) there.
      return QAccessibleWidget::text(type);
  }
}

// Percent rather than Progress(), to fit the 0 to 100 limits below and match the change event sent
// by SetProgress.
QVariant GaugeAccessibility::currentValue() const { return Gauge()->PercentDone(); }
void GaugeAccessibility::setCurrentValue(const QVariant&) {}
QVariant GaugeAccessibility::maximumValue() const { return 100; }
QVariant GaugeAccessibility::minimumValue() const { return 0; }
QVariant GaugeAccessibility::minimumStepSize() const { return 1; }

}  // namespace tardix
