// Drives a modal exec() from inside: the action runs on the event loop once
// a modal window is up, the way Qt's own dialog tests post a zero-time timer.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tardix::testing_support {

// Runs `act` with the active modal window as soon as there is one. Gives up
// with a test failure after `tries` turns of the event loop without one.
inline void WhenModal(std::function<void(QWidget*)> act, int tries = 2000) {
  QTimer::singleShot(0, [act = std::move(act), tries]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
      act(modal);
    } else if (tries > 0) {
      WhenModal(std::move(act), tries - 1);
    } else {
      ADD_FAILURE() << "no modal window came up";
    }
  });
}

}  // namespace tardix::testing_support
