/*
 * Runs gnome-keyring-daemon as a child process and talks to it over the session bus through the
 * Secret Service interface. start() launches it, hands it the password and then polls until a
 * default collection exists; locking makes sense only after that. The destructor ends the child.
 */
#include "KeyringDaemon.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStandardPaths>

namespace {

const QString program = QStringLiteral("gnome-keyring-daemon");

// Ready once the daemon is on the bus and its unlocked login keyring is the default collection.
bool defaultCollectionReady() {
    // The interface is null when there is no connection to the bus.
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // ReadAlias answers the path "/" when no collection carries the alias, so any other path means
    // the default exists.
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path() != QStringLiteral("/");
}

} // namespace

bool KeyringDaemon::installed() {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool KeyringDaemon::start() {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return false;
    process_.setProgram(path);
    // In the foreground the daemon does not fork away, so process_ stays the one the destructor
    // has to end.
    process_.setArguments(
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    process_.write("\n"); // an empty password, typed as an empty line
    // The daemon reads the password from standard input; closing the channel marks its end.
    process_.closeWriteChannel();
    return TestSupport::waitUntil(defaultCollectionReady, 20.0);
}

KeyringDaemon::~KeyringDaemon() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // A daemon that ignores the polite request for five seconds is killed, and the second wait
    // collects it before process_ is destroyed.
    if (!process_.waitForFinished(5000)) process_.kill(), process_.waitForFinished(5000);
}

bool KeyringDaemon::lockDefaultCollection() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    call << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/aliases/default")});
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}
