// What assistive technology reads from a gauge: a progress bar whose value
// and text are the percentage the gauge shows, described by its hint.
#pragma once

#include <QAccessibleWidget>

namespace tardix {

class TGauge;

class GaugeAccessibility : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit GaugeAccessibility(TGauge* gauge);

  // Installs the factory that gives every TGauge this interface; once per
  // process is enough, later calls do nothing. GUI thread only.
  static void Install();

  void* interface_cast(QAccessible::InterfaceType type) override;
  // Name and Value are the shown percentage ("42%"); a name set with
  // setAccessibleName takes precedence. Description is the hint.
  QString text(QAccessible::Text type) const override;

  // The gauge is read-only to assistive technology.
  QVariant currentValue() const override;
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

 private:
  TGauge* Gauge() const;
};

}  // namespace tardix
