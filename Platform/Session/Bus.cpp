/*
 * Lets one process per session hold a bus name and carries requests from other processes to it. On
 * the receiving side claimName() takes the name, listen() subscribes to the signals and serve()
 * exports ask(); what arrives goes to callbacks stored in the object. The sending side is static
 * and needs no Bus object: it works on the connection passed in. The flags listening_, ownsName_
 * and serving_ record what was set up on the connection, and the destructor takes back what they
 * mark.
 */
#include "Platform/Session/Bus.h"

#include "Platform/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

// The bus daemon answers at once; a wait beyond this means the bus is stuck, not busy.
constexpr int daemonTimeoutMilliseconds = 2000;

const QString daemonService = QStringLiteral("org.freedesktop.DBus");
const QString daemonPath = QStringLiteral("/org/freedesktop/DBus");

} // namespace

// Also reported when a connected bus does not take or confirm a signal, so senders have one
// message for every failure.
QString Bus::unavailableText() {
    return QStringLiteral("Kein D-Bus-Sitzungsbus erreichbar — die laufende Tastlin-Instanz lässt sich "
                          "nicht ansprechen.");
}

Bus::Bus(QDBusConnection connection, QObject* parent) : QObject(parent), connection_(std::move(connection)) {}

Bus::~Bus() {
    stopListening();
    if (serving_) connection_.unregisterObject(objectPath);
    // The name belongs to the connection, which can outlive this object; without the release the
    // process would go on holding it.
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
    // Without queueing, a name in use is answered as such instead of putting us in line, and no
    // later process can take the name over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection_.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        Log::write(QStringLiteral("could not ask for the bus name: ") + reply.error().message());
        return Claim::noBus;
    }
    // A name held elsewhere is an ordinary result and is not logged; noBus above also covers a
    // connected bus whose answer was an error.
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
    // One working subscription sets the flag, so that stopListening() removes it even if the other
    // one failed.
    listening_ = show || dump;
    if (!(show && dump)) Log::write(QStringLiteral("could not listen on the session bus"));
    return show && dump;
}

bool Bus::serve(Answering answering) {
    answering_ = std::move(answering);
    if (!connection_.isConnected()) return false;
    if (serving_) return true;
    // Exports only slots marked Q_SCRIPTABLE, here ask(); receiveShow() and receiveDumpState()
    // cannot be called as methods.
    serving_ = connection_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    if (!serving_) Log::write(QStringLiteral("could not answer searches on the session bus"));
    return serving_;
}

// Called by QtDBus for an incoming call. message() and connection() are valid only while that call
// is being dispatched, so both are copied for a reply that may come later.
void Bus::ask(const QString& mode, const QString& text, const QString& queryMode, qlonglong msPerKey) {
    const QDBusMessage call = message();
    // A session bus may be shared with other users' processes (a bus opened up on purpose, a container):
    // the file names in an answer are this user's alone.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(call.service());
    // The daemon names the user id, not the caller. A failed lookup is refused too, for instance
    // when the caller has already left the bus.
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller runs as another user"));
        return;
    }
    if (!answering_) {
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("no searches answered here"));
        return;
    }
    // Keeps QtDBus from sending an empty reply when this slot returns; the callback below sends
    // the real one.
    setDelayedReply(true);
    // Copies of the callback share this flag: the first call finds false and sends, a second finds
    // true and is dropped.
    auto replied = std::make_shared<bool>(false);
    answering_(Request{mode, text, queryMode, msPerKey},
               [connection = connection(), call, replied](const Answer& answer) {
                   if (std::exchange(*replied, true)) return;
                   // The order and types, an int and then a string list, are what askInstance()
                   // checks for.
                   connection.send(call.createReply(QVariantList{answer.status, answer.lines}));
               });
}

void Bus::stopListening() {
    if (!listening_) return;
    // The arguments must match those given in listen(), or QtDBus finds no subscription to remove.
    connection_.disconnect(QString(), objectPath, interfaceName, showMember, this,
                           SLOT(receiveShow(QString)));
    connection_.disconnect(QString(), objectPath, interfaceName, dumpStateMember, this,
                           SLOT(receiveDumpState()));
    listening_ = false;
}

void Bus::receiveShow(const QString& text) {
    // Calling an empty std::function would throw, so a signal without a callback is dropped.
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
    // A timeout also arrives as an error message, so a stuck bus ends here after 2000 ms, although
    // the signal may still get through.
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

std::optional<Bus::Answer> Bus::askInstance(const Request& request, int timeoutMilliseconds,
                                            QDBusConnection connection) {
    if (!connection.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, askMember);
    call.setAutoStartService(false);
    // These four values must match the parameters of ask() in order and type, or the call finds no
    // such method.
    call << request.mode << request.text << request.queryMode << static_cast<qlonglong>(request.msPerKey);
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // No instance is the common case and says nothing; anything else is worth a line in the log. Asked
        // without starting a service, the bus says so with "name has no owner".
        const QString error = reply.errorName();
        if (error != QDBusError::errorString(QDBusError::ServiceUnknown) &&
            error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            Log::write(QStringLiteral("the running instance did not answer a search: ") +
                       reply.errorMessage());
        return std::nullopt;
    }
    const QList<QVariant> values = reply.arguments();
    // The types are compared exactly because toInt() would turn unsuitable text into 0, which
    // would pass for a real status.
    if (values.size() != 2 || values.at(0).metaType() != QMetaType::fromType<int>() ||
        values.at(1).metaType() != QMetaType::fromType<QStringList>())
        return std::nullopt;
    return Answer{values.at(0).toInt(), values.at(1).toStringList()};
}

bool Bus::instanceRunning(QDBusConnection connection) {
    if (!connection.isConnected()) return false;
    const QDBusReply<bool> reply = connection.interface()->isServiceRegistered(serviceName);
    // A failed query counts as no instance.
    return reply.isValid() && reply.value();
}
