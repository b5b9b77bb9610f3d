#pragma once

#include <QtGlobal>
#include <memory>

QT_BEGIN_NAMESPACE
class QDBusConnection;
QT_END_NAMESPACE

// A connection to a message bus, handed through the layers above Platform without them speaking D-Bus:
// only Platform opens, reads and uses it. session() is the user's session bus (a connection that is not
// connected when there is none); tests hand in a connection of their own, to a private bus or to none.
// A value that any thread may copy; what it is used for keeps the threads of Bus.
class BusConnection {
public:
    // Implicit, so a test's own connection goes where a BusConnection is taken.
    BusConnection(const QDBusConnection& connection);
    static BusConnection session();

    QDBusConnection connection() const;

private:
    std::shared_ptr<const QDBusConnection> connection_;
};
