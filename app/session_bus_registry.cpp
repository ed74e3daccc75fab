// One Tardix per session through the session bus.
#include "app/session_bus_registry.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QWidget>

namespace tardix {

// Claims the program's well-known name on the session bus through Qt D-Bus and answers calls sent
// to whoever holds it. ClaimName exports this object and then asks for the name; AskHolderToRaise
// is the other side, sending Activate to the process that already has it. Activate, Open and
// ActivateAction receive such calls and run the raise_ and quit_ callbacks, doing nothing while
// those are unset. A claim that ends as kUnavailable leaves its cause in reason_.
SessionBusRegistry::SessionBusRegistry(int answer_within_ms, QObject* parent)
    : QObject(parent), answer_within_ms_(answer_within_ms) {}

SessionRegistry::Claim SessionBusRegistry::ClaimName() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    reason_ = "no session bus";
    if (bus.lastError().isValid()) reason_ += ": " + bus.lastError().message().toStdString();
    return Claim::kUnavailable;
  }
  // The object is there before the name, so that whoever sees the name can
  // already call it.
  if (bus.objectRegisteredAt(QString::fromLatin1(kSessionObjectPath)) != this &&
      !bus.registerObject(QString::fromLatin1(kSessionObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
    reason_ = "the session bus refused the program's object";
    return Claim::kUnavailable;
  }
  // Without queueing the bus answers at once instead of lining this process up for the name, and
  // without replacement no later start can take the name away.
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
      QString::fromLatin1(kSessionBusName), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) {
    reason_ = "the session bus refused the name " + std::string(kSessionBusName) + ": " +
              reply.error().message().toStdString();
    return Claim::kUnavailable;
  }
  return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::kClaimed : Claim::kHeldElsewhere;
}

SessionRegistry::Raise SessionBusRegistry::AskHolderToRaise() {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kSessionBusName),
                                                     QString::fromLatin1(kSessionObjectPath),
                                                     QStringLiteral("org.freedesktop.Application"),
                                                     QStringLiteral("Activate"));
  // Activate takes one argument, a map of platform data; it is sent empty, but leaving it out
  // would change the call's signature.
  call << QVariantMap();
  // No activation of a service: only a running Tardix is asked.
  call.setAutoStartService(false);
  // Blocks the calling thread for up to answer_within_ms_.
  const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, answer_within_ms_);
  if (answer.type() == QDBusMessage::ReplyMessage) return Raise::kRaised;
  const QString error = answer.errorName();
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    return Raise::kGone;
  }
  // A timeout ends here, and so does any other error reply, so a holder that refuses counts the
  // same as one that is stuck.
  return Raise::kNoAnswer;
}

void SessionBusRegistry::Activate(const QVariantMap&) {
  if (raise_) raise_();
}

void SessionBusRegistry::Open(const QStringList&, const QVariantMap&) {
  // Tardix opens no files: the call brings it forward like Activate.
  if (raise_) raise_();
}

void SessionBusRegistry::ActivateAction(const QString& action_name, const QVariantList&, const QVariantMap&) {
  // "quit" is the one action; any other name does nothing.
  if (action_name == QLatin1String("quit") && quit_) quit_();
}

void BringForward(QWidget* window) {
  if (window == nullptr) return;
  // Only the minimized bit is cleared, so a maximized window comes back maximized.
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
  // An open modal dialog blocks input to the window, so it is raised last and ends up on top.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
    modal->raise();
    modal->activateWindow();
  }
}

}  // namespace tardix
