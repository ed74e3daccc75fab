// Placing a control the way the window designs give it: an object name (by
// which tests and the accessibility tree find it) and a fixed geometry in
// its parent.
#pragma once

#include <QLatin1String>
#include <QWidget>

namespace tardix {

template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// A control placed at a point only: its size follows its content (callers
// call adjustSize after each change of text).
template <class Widget>
Widget* PlaceAutoSized(Widget* widget, const char* name, int left, int top) {
  widget->setObjectName(QLatin1String(name));
  widget->move(left, top);
  return widget;
}

}  // namespace tardix
