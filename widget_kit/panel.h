// A panel with two bevels, drawn inside its border: raised outer and lowered
// inner (the main window's panels) or lowered outer and raised inner.
#pragma once

#include <QFrame>

namespace tardix {

class TPanel : public QFrame {
  Q_OBJECT

 public:
  enum class Bevels { RaisedOuterLoweredInner, LoweredOuterRaisedInner };

  explicit TPanel(QWidget* parent = nullptr, Bevels bevels = Bevels::RaisedOuterLoweredInner);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevels bevels_;
};

}  // namespace tardix
