#include "Platform/Session/DBusPowerInhibitor.h"

#include "Platform/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <functional>

namespace {

// Long enough for the portal to be started by bus activation, short enough not to freeze the panel for
// long when a service hangs.
constexpr int callTimeoutMs = 3000;

const QString applicationName = QStringLiteral("Tastlin");

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString portalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The portal's flags: 4 suspend, 8 idle (the session going idle blanks and locks the screen).
constexpr std::uint32_t portalSuspend = 4;
constexpr std::uint32_t portalIdle = 8;

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Errors that mean "nobody here offers this", so the next way is worth trying without complaint.
bool isAbsence(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return true;
    default:
        return false;
    }
}

bool isRefusal(const QDBusError& error) {
    return error.type() == QDBusError::AccessDenied ||
           error.name() == QLatin1String("org.freedesktop.portal.Error.NotAllowed");
}

} // namespace

DBusPowerInhibitor::DBusPowerInhibitor()
    : DBusPowerInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus()) {}

DBusPowerInhibitor::DBusPowerInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus)
    : session_(std::move(sessionBus)), system_(std::move(systemBus)) {}

DBusPowerInhibitor::Outcome DBusPowerInhibitor::outcomeOf(const QDBusMessage& reply) {
    const QDBusError error(reply);
    if (isAbsence(error)) return Outcome::absent;
    Log::write(QStringLiteral("Wachhalten: ") + reply.service() + QStringLiteral(" antwortet ") +
               error.name() + QStringLiteral(": ") + error.message());
    return isRefusal(error) ? Outcome::refused : Outcome::failed;
}

DBusPowerInhibitor::Outcome DBusPowerInhibitor::tryPortal(Kind kind, const QString& reason, Hold& hold) {
    if (!session_.isConnected()) return Outcome::absent;
    auto call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Inhibit"));
    const std::uint32_t flags = kind == Kind::display ? (portalSuspend | portalIdle) : portalSuspend;
    call << QString() << flags << QVariantMap{{QStringLiteral("reason"), reason}};
    const QDBusMessage reply = session_.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return outcomeOf(reply);
    const auto request = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst());
    if (request.path().isEmpty()) return Outcome::failed;
    hold.via = Hold::Via::portal;
    hold.portalRequest = request.path();
    return Outcome::held;
}

DBusPowerInhibitor::Outcome DBusPowerInhibitor::tryScreenSaver(const QString& reason, Hold& hold) {
    if (!session_.isConnected()) return Outcome::absent;
    auto call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface,
                                               QStringLiteral("Inhibit"));
    call << applicationName << reason;
    const QDBusMessage reply = session_.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return outcomeOf(reply);
    bool ok = false;
    const std::uint32_t cookie = reply.arguments().constFirst().toUInt(&ok);
    if (!ok) return Outcome::failed;
    hold.via = Hold::Via::screenSaver;
    hold.cookie = cookie;
    return Outcome::held;
}

DBusPowerInhibitor::Outcome DBusPowerInhibitor::tryLogind(const QString& reason, Hold& hold) {
    if (!system_.isConnected()) return Outcome::absent;
    // "idle" keeps logind from acting on idleness; "sleep" would also block a suspend the user asks for.
    auto call =
        QDBusMessage::createMethodCall(logindService, logindPath, logindInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << applicationName << reason << QStringLiteral("block");
    const QDBusMessage reply = system_.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return outcomeOf(reply);
    const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!fd.isValid()) return Outcome::failed;
    hold.via = Hold::Via::logind;
    hold.fd = fd;
    return Outcome::held;
}

PowerInhibitor::Acquired DBusPowerInhibitor::acquire(Kind kind, const QString& reason) {
    Hold hold;
    // The screen saver's inhibition keeps the screen on, which the system kind must not; logind's keeps
    // only the system awake, which the display kind would not be served by.
    const QList<std::pair<QString, std::function<Outcome()>>> ways{
        {portalService, [&] { return tryPortal(kind, reason, hold); }},
        kind == Kind::display
            ? std::pair<QString, std::function<Outcome()>>{screenSaverService,
                                                           [&] { return tryScreenSaver(reason, hold); }}
            : std::pair<QString, std::function<Outcome()>>{logindService, [&] { return tryLogind(reason, hold); }},
    };
    Acquired refusal{0, unsupported, {}, {}};
    for (const auto& [service, attempt] : ways) {
        const Outcome outcome = attempt();
        if (outcome == Outcome::held) {
            std::uint32_t handle = nextHandle_++;
            if (handle == 0) handle = nextHandle_++;
            holds_.insert(handle, hold);
            return {handle, 0, {}, {}};
        }
        if (outcome == Outcome::absent) {
            refusal.unanswered << service;
        } else if (refusal.error != notPermitted) {
            // A refusal says more than a failure; the first of each kind is named.
            refusal.error = outcome == Outcome::refused ? notPermitted : failed;
            refusal.refusedBy = service;
        }
    }
    return refusal;
}

void DBusPowerInhibitor::release(std::uint32_t handle) {
    const auto found = holds_.constFind(handle);
    if (found == holds_.constEnd()) return;
    const Hold hold = *found;
    holds_.erase(found);
    // Nobody waits for the answer: a release that fails leaves nothing we could do better.
    switch (hold.via) {
    case Hold::Via::portal:
        session_.send(QDBusMessage::createMethodCall(portalService, hold.portalRequest,
                                                     portalRequestInterface, QStringLiteral("Close")));
        break;
    case Hold::Via::screenSaver: {
        auto call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface,
                                                   QStringLiteral("UnInhibit"));
        call << hold.cookie;
        session_.send(call);
        break;
    }
    case Hold::Via::logind:
        break; // dropping the last copy of the descriptor closes it, which ends the inhibitor
    }
}
