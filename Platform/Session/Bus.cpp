#include "Platform/Session/Bus.h"

#include "Platform/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

// The bus daemon answers at once; a wait beyond this means the bus is stuck, not busy.
constexpr int daemonTimeoutMilliseconds = 2000;

const QString daemonService = QStringLiteral("org.freedesktop.DBus");
const QString daemonPath = QStringLiteral("/org/freedesktop/DBus");

} // namespace

QString Bus::unavailableText() {
    return QStringLiteral("Kein D-Bus-Sitzungsbus erreichbar — die laufende Tastlin-Instanz lässt sich "
                          "nicht ansprechen.");
}

Bus::Bus(QDBusConnection connection, QObject* parent) : QObject(parent), connection_(std::move(connection)) {}

Bus::~Bus() {
    stopListening();
    if (ownsName_ && connection_.isConnected()) connection_.unregisterService(serviceName);
}

bool Bus::isConnected() const {
    return connection_.isConnected();
}

Bus::Claim Bus::claimName() {
    if (!connection_.isConnected()) {
        Log::write(QStringLiteral("no session bus: ") + connection_.lastError().message());
        return Claim::noBus;
    }
    if (ownsName_) return Claim::owned;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection_.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        Log::write(QStringLiteral("could not ask for the bus name: ") + reply.error().message());
        return Claim::noBus;
    }
    ownsName_ = reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return ownsName_ ? Claim::owned : Claim::taken;
}

bool Bus::listen(std::function<void(const QString&)> onShow, std::function<void()> onDumpState) {
    onShow_ = std::move(onShow);
    onDumpState_ = std::move(onDumpState);
    if (!connection_.isConnected()) return false;
    if (listening_) return true;
    // Any sender: the command line runs under a unique name of its own.
    const bool show = connection_.connect(QString(), objectPath, interfaceName, showMember, this,
                                          SLOT(receiveShow(QString)));
    const bool dump = connection_.connect(QString(), objectPath, interfaceName, dumpStateMember, this,
                                          SLOT(receiveDumpState()));
    listening_ = show || dump;
    if (!(show && dump)) Log::write(QStringLiteral("could not listen on the session bus"));
    return show && dump;
}

void Bus::stopListening() {
    if (!listening_) return;
    connection_.disconnect(QString(), objectPath, interfaceName, showMember, this,
                           SLOT(receiveShow(QString)));
    connection_.disconnect(QString(), objectPath, interfaceName, dumpStateMember, this,
                           SLOT(receiveDumpState()));
    listening_ = false;
}

void Bus::receiveShow(const QString& text) {
    if (onShow_) onShow_(text);
}

void Bus::receiveDumpState() {
    if (onDumpState_) onDumpState_();
}

Bus::Sent Bus::send(QDBusConnection connection, const QString& member, const QVariantList& arguments) {
    if (!connection.isConnected()) return {false, unavailableText()};
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, member);
    signal.setArguments(arguments);
    if (!connection.send(signal)) return {false, unavailableText()};
    // Sending only queues the message. A round trip to the daemon behind it makes sure it left this
    // process: the daemon handles one connection's messages in order.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        daemonService, daemonPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusMessage answer = connection.call(ping, QDBus::Block, daemonTimeoutMilliseconds);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        Log::write(QStringLiteral("session bus did not confirm a request: ") + answer.errorMessage());
        return {false, unavailableText()};
    }
    return {true, {}};
}

Bus::Sent Bus::sendShow(const QString& text, QDBusConnection connection) {
    return send(std::move(connection), showMember, {text});
}

Bus::Sent Bus::sendDumpState(QDBusConnection connection) {
    return send(std::move(connection), dumpStateMember, {});
}

bool Bus::instanceRunning(QDBusConnection connection) {
    if (!connection.isConnected()) return false;
    const QDBusReply<bool> reply = connection.interface()->isServiceRegistered(serviceName);
    return reply.isValid() && reply.value();
}
