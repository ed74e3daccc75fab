// Bringing the main window forward when a later start asks for it.
#pragma once

class QWidget;

namespace tardix {

// Brings `window` forward: out of the minimized state, shown, raised and
// activated; an open modal dialog comes to the top with it. GUI thread.
void BringForward(QWidget* window);

}  // namespace tardix
