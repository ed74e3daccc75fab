// Asking the StatusNotifierWatcher, asynchronously, whether it answers.
#include "desktop_control/widgets/status_notifier_probe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tardix {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

void ProbeStatusNotifierWatcher(QObject* context, int within_ms,
                                std::function<void(bool usable, const std::string& why)> then) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    then(true, "");
    return;
  }
  // The property Qt reads, from the object Qt reads it from.
  QDBusMessage probe = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
  probe << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  probe.setAutoStartService(false);
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(probe, within_ms), context);
  QObject::connect(call, &QDBusPendingCallWatcher::finished, context,
                   [then = std::move(then), within_ms](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     const QDBusPendingReply<QDBusVariant> reply = *finished;
                     const QString error = reply.isError() ? reply.error().name() : QString();
                     // Only no answer at all makes Qt wait: a watcher that
                     // answers with an error answers Qt as fast, and with no
                     // watcher Qt does not ask.
                     if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                         error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
                       then(false, "the tray's StatusNotifierWatcher did not answer within " +
                                       std::to_string(within_ms / 1000) + " s");
                       return;
                     }
                     then(true, "");
                   });
}

}  // namespace tardix
