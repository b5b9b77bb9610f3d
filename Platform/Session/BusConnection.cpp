#include "Platform/Session/BusConnection.h"

#include <QDBusConnection>

BusConnection::BusConnection(const QDBusConnection& connection)
    : connection_(std::make_shared<const QDBusConnection>(connection)) {}

BusConnection BusConnection::session() {
    return BusConnection(QDBusConnection::sessionBus());
}

QDBusConnection BusConnection::connection() const {
    return *connection_;
}
