// The Notify call and the id it hands back.
#include "desktop_control/widgets/change_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace tardix {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

// A reply from a working service comes within milliseconds; one that hangs
// must not hold the window for long.
constexpr int kReplyTimeoutMs = 500;

}  // namespace

void ChangeNotifier::Notify(const QString& text) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Only a service that runs: no bus activation of one that would start
  // just for this.
  QDBusConnectionInterface* names = bus.interface();
  if (names == nullptr || !names->isServiceRegistered(kService).value()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                     kService, QStringLiteral("Notify"));
  call << QStringLiteral("Tardix") << last_id_ << QStringLiteral("tardix") << QStringLiteral("Tardix") << text
       << QStringList() << QVariantMap() << kExpiresMs;
  const QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
  if (reply.isValid()) last_id_ = reply.value();
}

void ChangeNotifier::NotifyWithoutWaiting(const QString& text, int expires_ms) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                     kService, QStringLiteral("Notify"));
  // Only a service that runs, as above; without one the bus answers with an
  // error, which is dropped with the reply.
  call.setAutoStartService(false);
  call << QStringLiteral("Tardix") << uint32_t{0} << QStringLiteral("tardix") << QStringLiteral("Tardix") << text
       << QStringList() << QVariantMap() << expires_ms;
  bus.asyncCall(call, kReplyTimeoutMs);
}

}  // namespace tardix
