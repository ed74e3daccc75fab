// The error box shown when a handler cannot finish: an error icon, an OK
// button, the application title as caption, and the message with a full
// stop appended when its last character sorts after the full stop.
#pragma once

#include <QString>

class QWidget;

namespace tardix {

// The title that names the program to the desktop and captions error boxes.
inline constexpr char kApplicationTitle[] = "TARDIX!!!!!";

// The text the box shows for `message`.
QString ErrorBoxText(const QString& message);

// Shows the box modally on the GUI thread and returns when it is closed.
void ShowErrorBox(QWidget* parent, const QString& message);

}  // namespace tardix
