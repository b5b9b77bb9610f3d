/*
 * Wraps a bus connection in a shared pointer, so that copies share it and the last one can close
 * it.
 */
#include "Platform/Session/BusConnection.h"

#include <QDBusConnection>
#include <atomic>

BusConnection::BusConnection(const QDBusConnection& connection)
    : connection_(std::make_shared<const QDBusConnection>(connection)) {}

BusConnection BusConnection::session() {
    return BusConnection(QDBusConnection::sessionBus());
}

BusConnection::BusConnection(std::shared_ptr<const QDBusConnection> connection)
    : connection_(std::move(connection)) {}

BusConnection BusConnection::ownSession() {
    static std::atomic<int> made{0};
    // Qt keeps connections by name; the counter gives each call its own, starting with
    // tastlin-own-session-1.
    const QString name = QStringLiteral("tastlin-own-session-") + QString::number(++made);
    return BusConnection(std::shared_ptr<const QDBusConnection>(
        new QDBusConnection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)),
        [name](const QDBusConnection* connection) {
            // Deleted first, because a remaining QDBusConnection object would keep the connection
            // open.
            delete connection;
            QDBusConnection::disconnectFromBus(name);
        }));
}

QDBusConnection BusConnection::connection() const {
    return *connection_;
}
