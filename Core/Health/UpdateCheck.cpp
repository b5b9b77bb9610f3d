#include "Core/Health/UpdateCheck.h"

#include "Platform/Storage/AppIdentity.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

const QString networkText = QStringLiteral("Die Update-Auskunft war nicht erreichbar: ");
const QString badAnswerText = QStringLiteral("Die Update-Auskunft war unverständlich.");
const QString notConfiguredText = QStringLiteral("Diese Fassung wurde ohne Update-Auskunft gebaut.");

const QString timedOutText = QStringLiteral("Zeitüberschreitung bei der Anfrage.");

// Qt's own error texts are English (and may quote the server): the program says in its own words what
// went wrong on the way, and names the error's number where it has no words of its own.
QString describe(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError: return timedOutText;
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Der Server hat die Verbindung abgelehnt.");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("Der Server hat die Verbindung getrennt.");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("Der Server wurde nicht gefunden.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Eine sichere Verbindung zum Server ist nicht möglich.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("Keine Verbindung zum Internet.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError: return QStringLiteral("Der Proxy-Server ließ die Anfrage nicht durch.");
    default: return QStringLiteral("Die Übertragung ist fehlgeschlagen (Fehler %1).").arg(int(error));
    }
}

// The errors Qt makes of an HTTP status: the server answered, and its body is read like any other.
bool isHttpStatus(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError &&
            error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Keeps nothing and offers nothing: a cookie is an identifier.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

std::mutex overrideLock;
std::optional<QUrl> endpointOverride;
int timeoutOverride = UpdateCheck::timeoutMilliseconds;
int deadlineOverride = UpdateCheck::deadlineMilliseconds;

// A whole decimal number with an optional sign; saturates instead of wrapping.
std::optional<qint64> decimal(QStringView text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok) return value;
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                             : std::numeric_limits<qint64>::max();
}

qint64 buildFrom(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only an integral value that fits; 1e300 or 2.5 count as 0.
        if (std::abs(number) < 9.2e18 && number == std::trunc(number)) return static_cast<qint64>(number);
        return 0;
    }
    if (value.isString()) return decimal(value.toString()).value_or(0);
    return 0;
}

std::optional<QUrl> downloadFrom(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    // Shown to the user and opened in the browser: only a real https address is taken.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return std::nullopt;
    return url;
}

} // namespace

namespace UpdateCheck {

QString Failure::description() const {
    switch (kind) {
    case Kind::network: return networkText + detail;
    case Kind::badAnswer: return badAnswerText;
    case Kind::notConfigured: return notConfiguredText;
    }
    return badAnswerText;
}

QUrl endpoint() {
    {
        std::lock_guard guard(overrideLock);
        if (endpointOverride) return *endpointOverride;
    }
    static const QUrl compiled(QString::fromUtf8(TASTLIN_UPDATE_ENDPOINT));
    return compiled;
}

std::shared_ptr<QNetworkAccessManager> makeSession() {
    auto session = std::make_shared<QNetworkAccessManager>();
    session->setCookieJar(new NoCookies(session.get()));
    session->setCache(nullptr);
    return session;
}

QNetworkRequest makeRequest() {
    QNetworkRequest request(endpoint());
    int timeout = timeoutMilliseconds;
    {
        std::lock_guard guard(overrideLock);
        timeout = timeoutOverride;
    }
    request.setTransferTimeout(timeout);
    // The session has no cache to load from; AlwaysNetwork would only add no-cache headers of our own.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

void run(std::shared_ptr<QNetworkAccessManager> session, std::function<void(const Result&)> completion) {
    if (endpoint().isEmpty()) {
        // Said on a later turn, like a real answer, so callers see one way of completing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion] { completion(Failure{Failure::Kind::notConfigured, {}}); }, Qt::QueuedConnection);
        return;
    }
    if (!session) session = makeSession();
    int deadline = deadlineMilliseconds;
    {
        std::lock_guard guard(overrideLock);
        deadline = deadlineOverride;
    }
    QNetworkReply* reply = session->get(makeRequest());
    // Qt keeps no more than this for us between two reads.
    reply->setReadBufferSize(maxAnswerBytes + 1);

    // The body as it arrives, and why the check broke the transfer off (if it did).
    struct Transfer {
        QByteArray body;
        enum class Stop { none, tooLarge, overdue } stop = Stop::none;
    };
    auto transfer = std::make_shared<Transfer>();
    const auto stop = [reply, transfer](Transfer::Stop why) {
        if (transfer->stop != Transfer::Stop::none || reply->isFinished()) return;
        transfer->stop = why;
        reply->abort();
    };
    // Takes what has arrived; a body past the cap ends the transfer at once.
    const auto take = [reply, transfer, stop] {
        if (transfer->stop != Transfer::Stop::none) return;
        transfer->body += reply->read(maxAnswerBytes + 1 - transfer->body.size());
        if (transfer->body.size() > maxAnswerBytes) stop(Transfer::Stop::tooLarge);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxAnswerBytes) stop(Transfer::Stop::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QTimer::singleShot(deadline, reply, [stop] { stop(Transfer::Stop::overdue); });

    // The session must outlive its reply, but must not be released from inside the reply's own
    // destruction (it owns the reply): the handler takes it out and lets it go on a later turn.
    auto keep = std::make_shared<std::shared_ptr<QNetworkAccessManager>>(std::move(session));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, keep, transfer, completion] {
        std::shared_ptr<QNetworkAccessManager> held = std::move(*keep);
        reply->deleteLater();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [held] {}, Qt::QueuedConnection);
        switch (transfer->stop) {
        case Transfer::Stop::tooLarge: completion(Failure{Failure::Kind::badAnswer, {}}); return;
        case Transfer::Stop::overdue: completion(Failure{Failure::Kind::network, timedOutText}); return;
        case Transfer::Stop::none: break;
        }
        const QNetworkReply::NetworkError error = reply->error();
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (error != QNetworkReply::NoError && !(answered && isHttpStatus(error))) {
            completion(Failure{Failure::Kind::network, describe(error)});
            return;
        }
        transfer->body += reply->read(maxAnswerBytes + 1 - transfer->body.size());
        if (transfer->body.size() > maxAnswerBytes) {
            completion(Failure{Failure::Kind::badAnswer, {}});
            return;
        }
        completion(parseAnswer(transfer->body));
    });
}

Result parseAnswer(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return Failure{};
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString() || !looksLikeVersion(version.toString())) return Failure{};
    Answer answer;
    answer.version = version.toString();
    answer.build = buildFrom(object.value(QStringLiteral("build")));
    answer.downloadURL = downloadFrom(object.value(QStringLiteral("url")));
    answer.isNewer = isNewer(answer.version, answer.build);
    return answer;
}

bool looksLikeVersion(const QString& text) {
    // Up to eight parts of up to nine digits each, then up to sixteen letters, digits, dots or dashes
    // (after an optional "-", "+" or "~"): every real version fits, and nothing that fits can hide text.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,7}([-+~]?[A-Za-z0-9][A-Za-z0-9.-]{0,15})?")));
    return pattern.match(text).hasMatch();
}

QString runningVersion() {
    const QString version = AppIdentity::version();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

qint64 runningBuild() { return decimal(AppIdentity::build()).value_or(0); }

std::strong_ordering compare(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 l = i < left.size() ? decimal(left[i]).value_or(0) : 0;
        const qint64 r = i < right.size() ? decimal(right[i]).value_or(0) : 0;
        if (l != r) return l <=> r;
    }
    return std::strong_ordering::equal;
}

bool isNewer(const QString& version, qint64 build, const std::optional<QString>& thanVersion,
             std::optional<qint64> thanBuild) {
    const QString other = thanVersion.value_or(runningVersion());
    const qint64 otherBuild = thanBuild.value_or(runningBuild());
    const std::strong_ordering order = compare(version, other);
    if (order != std::strong_ordering::equal) return order == std::strong_ordering::greater;
    return otherBuild < build;
}

void overrideEndpoint(std::optional<QUrl> url, int timeout, int deadline) {
    std::lock_guard guard(overrideLock);
    endpointOverride = std::move(url);
    timeoutOverride = timeout;
    deadlineOverride = deadline;
}

} // namespace UpdateCheck
