#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;

// Asks the update endpoint which version is current and whether it is newer than the running one. The
// request carries nothing that could identify the user: a bare GET of one fixed URL, no cookies (none
// stored, none sent), no cache, no query, no body and no header set by the program.
//
// run() is called on the main thread; the session (a QNetworkAccessManager) lives there, and the
// completion is called exactly once, on the main thread. The pure functions may run anywhere.
namespace UpdateCheck {

struct Answer {
    QString version;
    qint64 build = 0;
    // Only an https address is accepted from the answer; anything else counts as absent.
    std::optional<QUrl> downloadURL;
    bool isNewer = false;
};

struct Failure {
    enum class Kind { network, badAnswer, notConfigured };
    Kind kind = Kind::badAnswer;
    // network: what went wrong on the way.
    QString detail;
    // The German text the settings window shows.
    QString description() const;
};

using Result = std::variant<Answer, Failure>;

// The update endpoint compiled in (an https URL ending in "version.json"); empty when the build has none.
QUrl endpoint();

// The connection: no cookie storage, no cache. The caller owns it; it belongs to the main thread.
std::shared_ptr<QNetworkAccessManager> makeSession();
// GET of the endpoint, 10 seconds without progress end it, no header fields of its own.
QNetworkRequest makeRequest();
inline constexpr int timeoutMilliseconds = 10000;
// A server that trickles a byte now and then never trips the time-out above: the whole check ends after
// this long, whatever arrives.
inline constexpr int deadlineMilliseconds = 30000;
// A real answer is a few hundred bytes; a body larger than this is refused as soon as it shows, and the
// transfer is broken off.
inline constexpr qint64 maxAnswerBytes = qint64(64) << 10;

// Starts the request on the session, or on a new one made by makeSession(). The HTTP status is not looked
// at: whatever body comes back is read as the answer (a "404" with a valid body is one).
void run(std::shared_ptr<QNetworkAccessManager> session, std::function<void(const Result&)> completion);

// Reads the endpoint's answer (the response body); `isNewer` against the running version. An answer whose
// version does not look like one is no answer (`badAnswer`).
Result parseAnswer(const QByteArray& body);
// Whether a version text from outside may be shown: decimal parts joined by dots ("1.4.2"), at most a short
// suffix after them ("1.5-rc1", "2.0b3"). The answer's text lands in the offer's message and the settings
// label; bidirectional controls or thousands of characters there would bend or bury the program's own text.
bool looksLikeVersion(const QString& text);

// The running program's version ("0" when the build carries none) and build (0 when not a number).
QString runningVersion();
qint64 runningBuild();

// Dotted versions compared part by part as numbers; missing parts count as 0.
std::strong_ordering compare(const QString& a, const QString& b);
// Whether version/build is newer than the comparison (the running program where not given).
bool isNewer(const QString& version, qint64 build, const std::optional<QString>& thanVersion = std::nullopt,
             std::optional<qint64> thanBuild = std::nullopt);

// Test seam: another endpoint (a local server), time-out and overall deadline; std::nullopt restores the
// compiled ones.
void overrideEndpoint(std::optional<QUrl> endpoint, int timeoutMilliseconds = UpdateCheck::timeoutMilliseconds,
                      int deadlineMilliseconds = UpdateCheck::deadlineMilliseconds);

} // namespace UpdateCheck
