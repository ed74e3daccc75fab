// The message handler that turns Qt's start-up abort into a plain exit.
#include "app/display_start_guard.h"

#include <unistd.h>

#include <cstdio>

#include <QtGlobal>

namespace tardix {
namespace {

QtMessageHandler previous_handler = nullptr;

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs("tardix needs a graphical session: the display could not be reached\n", stderr);
    std::fflush(stderr);
    _exit(1);
  }
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

DisplayStartGuard::DisplayStartGuard() { previous_handler = qInstallMessageHandler(&Handle); }

DisplayStartGuard::~DisplayStartGuard() { qInstallMessageHandler(previous_handler); }

}  // namespace tardix
