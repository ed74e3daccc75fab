// A horizontal bar gauge: a black bar on white that fills in proportion to
// its value, with the value as a percentage centred on it. Assistive
// technology reads it as a progress bar (gauge_accessibility.h).
#pragma once

#include <QWidget>

namespace tardix {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  int MinValue() const { return min_value_; }
  int MaxValue() const { return max_value_; }
  // The value, always within MinValue .. MaxValue: a value set outside is
  // stored as the nearer bound.
  int Progress() const { return progress_; }
  void SetProgress(int value);
  // Whole percent of the range, as the gauge prints it.
  int PercentDone() const;
  // The text centred on the bar: PercentDone() and '%', e.g. "42%".
  QString PercentText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int min_value_ = 0;
  int max_value_ = 100;
  int progress_ = 0;
};

}  // namespace tardix
