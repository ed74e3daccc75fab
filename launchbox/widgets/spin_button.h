// An up/down spin button: two arrow buttons stacked. An arrow sends its event
// when pressed, then repeats it while held with the mouse; the release sends
// nothing. It takes no keyboard focus.
#pragma once

#include <QWidget>

class QToolButton;

namespace tardix {

class TSpinButton : public QWidget {
  Q_OBJECT

 public:
  // The first repeat comes this long after the press, then one each interval.
  static constexpr int kRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 100;

  explicit TSpinButton(QWidget* parent = nullptr);

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 signals:
  void UpClick();    // the upper arrow: pressed, or held and repeating
  void DownClick();  // the lower arrow: pressed, or held and repeating

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace tardix
