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
    // A session bus connection of this process's own, closed when the last copy goes. The shared one
    // holds back what the bus sends until the event loop of the application object it was made under
    // runs: a process that asks with one application object and then makes another asks with this.
    static BusConnection ownSession();

    QDBusConnection connection() const;

private:
    explicit BusConnection(std::shared_ptr<const QDBusConnection> connection);

    std::shared_ptr<const QDBusConnection> connection_;
};
