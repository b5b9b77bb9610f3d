/*
 * Checks the update check from comparing versions and reading the JSON answer up to real
 * transfers. The network tests point UpdateCheck at a small server on the loopback address through
 * overrideEndpoint() and then call runAndWait(), which turns the callback into an Outcome. Servers
 * and client share the test's thread, so requests are answered only while a wait keeps the event
 * loop turning. The fixture pins the running program to version 1.4.2, build 87, against which
 * answers count as newer or not.
 */
#include "Core/Health/UpdateCheck.h"
#include "Platform/Dispatch.h"
#include "Platform/Storage/AppIdentity.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using UpdateCheck::Answer;
using UpdateCheck::Failure;

// An HTTP server on 127.0.0.1 that answers each request with the next scripted response (or never, when
// the script runs out) and keeps the raw requests.
class LocalServer {
public:
    LocalServer() {
        // Port 0 lets the system choose a free port, which url() reads back, so tests do not
        // compete for a fixed one.
        server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in several pieces, so they are collected until the
                    // blank line that ends the headers. The buffer is shared by all connections,
                    // which works because the tests send one request after another.
                    buffer_ += socket->readAll();
                    if (!buffer_.contains("\r\n\r\n")) return;
                    // Recorded before the reply is chosen, so a request that gets no answer is
                    // kept too.
                    requests_ << buffer_;
                    buffer_.clear();
                    if (responses_.isEmpty()) return; // say nothing: the client's time-out decides
                    socket->write(responses_.takeFirst());
                    socket->flush();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/version.json").arg(server_.serverPort())); }
    // Queues one reply; replies go out in the order they were queued. Each extra header has to
    // bring its own line ending, because the blank line before the body follows directly after
    // them.
    void respond(const QByteArray& body, const QByteArray& extraHeaders = {}, const QByteArray& status = "200 OK") {
        responses_ << "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
    }
    const QList<QByteArray>& requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray buffer_;
    QList<QByteArray> responses_;
    QList<QByteArray> requests_;
};

// A server that answers with a head and then sends `chunk` every `interval` milliseconds for as long as the
// client listens: an endless body (interval 0) or a trickle.
class StreamingServer {
public:
    // Made for a single client: a further connection would take the place of the first in socket_.
    StreamingServer(QByteArray head, QByteArray chunk, int interval) : head_(std::move(head)), chunk_(std::move(chunk)) {
        server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        timer_.setInterval(interval);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            socket_ = server_.nextPendingConnection();
            // This is how a test learns that the client broke off the transfer. Stopping the timer
            // ends the sending as well.
            QObject::connect(socket_, &QTcpSocket::disconnected, [this] {
                gone_ = true;
                timer_.stop();
            });
            QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] {
                // The running timer shows that the head is already out, so data arriving later
                // does not send it a second time.
                if (!socket_->readAll().contains("\r\n\r\n") || timer_.isActive()) return;
                socket_->write(head_);
                timer_.start();
            });
        });
        // With an interval of 0 this fires whenever the event loop has nothing else to do. A chunk
        // is added while no more than four are waiting, so with chunks of 16384 bytes at most
        // 81920 bytes are queued here, and sent_ stays close to what the system has really taken.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Never more than a little waiting in our own buffer: what counts is what the client takes.
            if (!socket_ || socket_->bytesToWrite() > 4 * chunk_.size()) return;
            socket_->write(chunk_);
            sent_ += chunk_.size();
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/version.json").arg(server_.serverPort())); }
    qint64 sent() const { return sent_; }
    bool clientGone() const { return gone_; }

private:
    QTcpServer server_;
    QTimer timer_;
    // Becomes null by itself once the socket is deleted, which the timer's handler checks before
    // it writes.
    QPointer<QTcpSocket> socket_;
    QByteArray head_;
    QByteArray chunk_;
    qint64 sent_ = 0;
    bool gone_ = false;
};

// What the callback of one check left behind. An empty `result` means that no callback came, and
// `calls` makes a repeated one visible.
struct Outcome {
    int calls = 0;
    bool onMainThread = false;
    std::optional<UpdateCheck::Result> result;
};

Outcome runAndWait(std::shared_ptr<QNetworkAccessManager> session = nullptr) {
    // Held jointly with the callback: should the wait below give up, a late callback still writes
    // into a living object.
    auto outcome = std::make_shared<Outcome>();
    UpdateCheck::run(std::move(session), [outcome](const UpdateCheck::Result& result) {
        ++outcome->calls;
        outcome->onMainThread = QThread::currentThread() == qApp->thread();
        outcome->result = result;
    });
    // The limit of 15 seconds lies above the request's own time-out of 10, so a check that keeps
    // its limits has reported by then.
    TestSupport::waitUntil([&] { return outcome->calls > 0; }, 15);
    // A second call would come on a later turn.
    Dispatch::pump(0.05, 0.01);
    return *outcome;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override { AppIdentity::overrideVersion(QStringLiteral("1.4.2"), QStringLiteral("87")); }
    void TearDown() override {
        // The overrides apply to the whole process. An empty optional lifts them, so the next test
        // does not meet this one's version or server.
        AppIdentity::overrideVersion(std::nullopt, std::nullopt);
        UpdateCheck::overrideEndpoint(std::nullopt);
    }
};

TEST_F(UpdateCheckTest, comparesVersionsPartByPartAsNumbers) {
    struct Case {
        const char* version;
        qint64 build;
        const char* than;
        qint64 thanBuild;
        bool newer;
    };
    // The version decides first and the build only breaks a tie: 0.10.0 with build 1 beats 0.9.0
    // with build 999. An empty version has no parts and equals "0", so in the last row build 1
    // against 0 makes it newer.
    const Case cases[] = {
        {"0.10.0", 1, "0.9.0", 999, true},  // numbers, not text
        {"0.9.0", 5, "0.9.0", 5, false},    // the same is not newer
        {"0.9.0", 6, "0.9.0", 5, true},     // a higher build of the same version
        {"0.9.0", 4, "0.9.0", 5, false},
        {"1.2", 3, "1.2.0", 2, true},       // 1.2 and 1.2.0 are the same version: the builds decide
        {"1.2.0", 2, "1.2", 2, false},
        {"1..2", 0, "1.2", 0, false},       // empty parts are dropped
        {"1.x", 9, "1.0", 1, true},         // a part that is no number counts as 0
        {"2.0-beta", 0, "2.0", 0, false},   // "0-beta" is no number either
        {"+1.-1", 0, "1.0", 0, false},      // signs are allowed
        {"1.99999999999999999999", 0, "1.5", 0, true}, // a huge part stays huge
        {"", 1, "0", 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateCheck::isNewer(QString::fromUtf8(c.version), c.build, QString::fromUtf8(c.than), c.thanBuild),
                  c.newer)
            << c.version << " vs " << c.than;
    }
    EXPECT_EQ(UpdateCheck::compare(QStringLiteral("1.2"), QStringLiteral("1.2.0.0")), std::strong_ordering::equal);
    EXPECT_EQ(UpdateCheck::compare(QStringLiteral("1.10"), QStringLiteral("1.9")), std::strong_ordering::greater);
}

TEST_F(UpdateCheckTest, comparesWithTheRunningProgramByDefault) {
    EXPECT_EQ(UpdateCheck::runningVersion(), QStringLiteral("1.4.2"));
    EXPECT_EQ(UpdateCheck::runningBuild(), 87);
    // Called with two arguments, isNewer() compares with the running version and build. The
    // running program is not newer than itself, build 88 of the same version is, and build 1000
    // cannot make up for the lower version 1.4.1.
    EXPECT_FALSE(UpdateCheck::isNewer(UpdateCheck::runningVersion(), UpdateCheck::runningBuild()));
    EXPECT_TRUE(UpdateCheck::isNewer(QStringLiteral("1.4.2"), 88));
    EXPECT_FALSE(UpdateCheck::isNewer(QStringLiteral("1.4.1"), 1000));

    // A build without a version is "0": every answer with a non-zero part is newer.
    AppIdentity::overrideVersion(QString(), QStringLiteral("12a"));
    EXPECT_EQ(UpdateCheck::runningVersion(), QStringLiteral("0"));
    EXPECT_EQ(UpdateCheck::runningBuild(), 0);
    EXPECT_TRUE(UpdateCheck::isNewer(QStringLiteral("0.0.1"), 0));
    EXPECT_FALSE(UpdateCheck::isNewer(QStringLiteral("0"), 0));
}

TEST_F(UpdateCheckTest, readsTheAnswerFormat) {
    struct Case {
        const char* name;
        const char* body;
        bool answered;
        qint64 build;
        const char* url; // nullptr: none accepted
    };
    // Only the version is required, and it has to be a string. An unusable build falls back to 0
    // and an address other than https is dropped, both without spoiling the answer: 42.0 is read
    // as 42, but 2.5 gives 0. The script row needs the delimiter j because its text contains a
    // bracket followed by a quote, which would end a plain raw string.
    const Case cases[] = {
        {"version only", R"({"version":"1.5"})", true, 0, nullptr},
        {"build as a string", R"({"version":"1.5","build":"42"})", true, 42, nullptr},
        {"build as a signed string", R"({"version":"1.5","build":"-7"})", true, -7, nullptr},
        {"build as a broken string", R"({"version":"1.5","build":"4a2"})", true, 0, nullptr},
        {"build as a whole number", R"({"version":"1.5","build":42.0})", true, 42, nullptr},
        {"build as a fraction", R"({"version":"1.5","build":2.5})", true, 0, nullptr},
        {"build far too large", R"({"version":"1.5","build":1e300})", true, 0, nullptr},
        {"build as a list", R"({"version":"1.5","build":[1]})", true, 0, nullptr},
        {"https download page", R"({"version":"1.5","url":"https://example.org/laden"})", true, 0,
         "https://example.org/laden"},
        {"plain http download page", R"({"version":"1.5","url":"http://example.org/laden"})", true, 0, nullptr},
        {"script address", R"j({"version":"1.5","url":"javascript:alert(1)"})j", true, 0, nullptr},
        {"file address", R"({"version":"1.5","url":"file:///etc/passwd"})", true, 0, nullptr},
        {"no address at all", R"({"version":"1.5","url":"kein Link"})", true, 0, nullptr},
        {"address as a number", R"({"version":"1.5","url":5})", true, 0, nullptr},
        {"other members ignored", R"({"version":"1.5","notes":"x"})", true, 0, nullptr},
        {"version as a number", R"({"version":1.5})", false, 0, nullptr},
        {"no version", R"({"build":3})", false, 0, nullptr},
        {"a list", R"(["1.5"])", false, 0, nullptr},
        {"not JSON", "<html>Wartung</html>", false, 0, nullptr},
        {"empty body", "", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        const UpdateCheck::Result result = UpdateCheck::parseAnswer(QByteArray(c.body));
        // An ASSERT, because std::get below would throw if the result held the other alternative.
        ASSERT_EQ(std::holds_alternative<Answer>(result), c.answered) << c.name;
        if (!c.answered) {
            EXPECT_EQ(std::get<Failure>(result).description(), QStringLiteral("Die Update-Auskunft war unverständlich."));
            continue;
        }
        const Answer& answer = std::get<Answer>(result);
        EXPECT_EQ(answer.version, QStringLiteral("1.5")) << c.name;
        EXPECT_EQ(answer.build, c.build) << c.name;
        EXPECT_EQ(answer.downloadURL.has_value(), c.url != nullptr) << c.name;
        // Checked again because the expectation above does not end the test, and an empty optional
        // must not be dereferenced.
        if (c.url && answer.downloadURL) {
            EXPECT_EQ(answer.downloadURL->toString(), QString::fromUtf8(c.url));
        }
        EXPECT_TRUE(answer.isNewer) << c.name; // 1.5 against the running 1.4.2
    }
}

// The version is shown to the user, so its form is limited. Digits with dots may carry a short
// suffix such as -rc1, b3 or +build.7, while blanks, line feeds, markup, direction marks, digits
// outside ASCII and excessive length make the whole answer unusable.
TEST_F(UpdateCheckTest, onlyAVersionThatLooksLikeOneIsAnAnswer) {
    const struct {
        QString version;
        bool answered;
    } cases[] = {
        {QStringLiteral("1.5"), true},
        {QStringLiteral("10.0.3.1"), true},
        {QStringLiteral("1.5-rc1"), true},
        {QStringLiteral("2.0b3"), true},
        {QStringLiteral("1.5.0+build.7"), true},
        {QStringLiteral("1.5\u202E"), false},                              // reverses the text after it
        {QStringLiteral("\u202E5.1"), false},
        {QStringLiteral("1.5") + QString(5000, QLatin1Char('0')), false}, // runs off the dialog
        {QStringLiteral("1.5-") + QString(40, QLatin1Char('x')), false},  // a suffix that is a sentence
        {QStringLiteral("1.5 ist sicher"), false},
        {QStringLiteral("1.5\n"), false},
        {QStringLiteral("<b>1.5</b>"), false},
        {QStringLiteral("v"), false},
        {QString(), false},
        {QStringLiteral("１.５"), false}, // full-width digits
    };
    for (const auto& c : cases) {
        // Built through QJsonObject so that line feeds and other special characters are escaped
        // properly. The JSON is then valid, and a refusal can only be due to the version itself.
        QJsonObject object;
        object.insert(QStringLiteral("version"), c.version);
        const UpdateCheck::Result result = UpdateCheck::parseAnswer(QJsonDocument(object).toJson());
        // The message is cut to 40 characters because one of the versions is more than 5000 long.
        EXPECT_EQ(std::holds_alternative<Answer>(result), c.answered) << c.version.left(40).toStdString();
        // The check on its own and the parser have to agree on every row.
        EXPECT_EQ(UpdateCheck::looksLikeVersion(c.version), c.answered) << c.version.left(40).toStdString();
        if (!c.answered) {
            EXPECT_EQ(std::get<Failure>(result).description(), QStringLiteral("Die Update-Auskunft war unverständlich."));
        }
    }
}

TEST_F(UpdateCheckTest, theRequestAndSessionCarryNothingOfTheirOwn) {
    UpdateCheck::overrideEndpoint(QUrl(QStringLiteral("https://updates.example.org/tastlin/version.json")));
    // Only builds the request; nothing is sent, so the address need not exist.
    const QNetworkRequest request = UpdateCheck::makeRequest();
    EXPECT_FALSE(request.url().hasQuery());
    EXPECT_TRUE(request.rawHeaderList().isEmpty());
    // In milliseconds, and the value that applies when overrideEndpoint() is given no time-out.
    EXPECT_EQ(request.transferTimeout(), 10000);
    const auto session = UpdateCheck::makeSession();
    EXPECT_EQ(session->cache(), nullptr);
    const QUrl site(QStringLiteral("https://updates.example.org/"));
    // The jar refuses the cookie when it is offered, and hands out none afterwards. The next test
    // looks at the same rule from the server's side.
    EXPECT_FALSE(session->cookieJar()->setCookiesFromUrl({QNetworkCookie("id", "4711")}, site));
    EXPECT_TRUE(session->cookieJar()->cookiesForUrl(site).isEmpty());
}

TEST_F(UpdateCheckTest, asksTheServerWithABareGetAndSendsNoCookieBack) {
    LocalServer server;
    UpdateCheck::overrideEndpoint(server.url());
    // The first reply tries to set a cookie and offers a newer version. The second names exactly
    // the running version and build, so it is a valid answer that is not newer.
    server.respond(R"({"version":"1.5.0","build":"3","url":"https://example.org/laden"})",
                   "Set-Cookie: id=4711; Path=/\r\n");
    server.respond(R"({"version":"1.4.2","build":87})");
    // Both checks use the same session. With a new one for the second request a missing cookie
    // would prove nothing.
    const auto session = UpdateCheck::makeSession();

    const Outcome first = runAndWait(session);
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.onMainThread);
    ASSERT_TRUE(first.result && std::holds_alternative<Answer>(*first.result));
    EXPECT_TRUE(std::get<Answer>(*first.result).isNewer);
    EXPECT_EQ(std::get<Answer>(*first.result).downloadURL, QUrl(QStringLiteral("https://example.org/laden")));

    const Outcome second = runAndWait(session);
    ASSERT_TRUE(second.result && std::holds_alternative<Answer>(*second.result));
    EXPECT_FALSE(std::get<Answer>(*second.result).isNewer);

    ASSERT_EQ(server.requests().size(), 2);
    // What Qt itself adds; nothing else may appear.
    const QList<QByteArray> allowed{"host", "connection", "accept-encoding", "accept-language", "user-agent"};
    for (const QByteArray& raw : server.requests()) {
        // Trimming removes the blank line at the end, so each line after the first is a header.
        const QList<QByteArray> lines = raw.trimmed().split('\n');
        EXPECT_EQ(lines.first().trimmed(), QByteArray("GET /version.json HTTP/1.1"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Header names are compared in lower case because HTTP does not distinguish case in
            // them. A Cookie header would fail here, as would any other name outside the list.
            const QByteArray name = lines[i].left(lines[i].indexOf(':')).trimmed().toLower();
            EXPECT_TRUE(allowed.contains(name)) << name.constData();
        }
    }
}

TEST_F(UpdateCheckTest, failuresComeBackOnceWithTheirGermanText) {
    LocalServer silent;
    // The server has no reply queued and stays silent, so the time-out of 300 milliseconds ends
    // the request.
    UpdateCheck::overrideEndpoint(silent.url(), 300);
    const Outcome timedOut = runAndWait();
    EXPECT_EQ(timedOut.calls, 1);
    ASSERT_TRUE(timedOut.result && std::holds_alternative<Failure>(*timedOut.result));
    EXPECT_EQ(std::get<Failure>(*timedOut.result).kind, Failure::Kind::network);
    EXPECT_EQ(std::get<Failure>(*timedOut.result).description(),
              QStringLiteral("Die Update-Auskunft war nicht erreichbar: Zeitüberschreitung bei der Anfrage."));

    LocalServer garbled;
    // The object is cut off. The transfer itself succeeds, so the failure is a bad answer and not
    // one of the network.
    garbled.respond("{\"version\":");
    UpdateCheck::overrideEndpoint(garbled.url());
    const Outcome bad = runAndWait();
    ASSERT_TRUE(bad.result && std::holds_alternative<Failure>(*bad.result));
    EXPECT_EQ(std::get<Failure>(*bad.result).kind, Failure::Kind::badAnswer);

    // Nobody listens on the port of a server that is gone.
    QUrl gone;
    {
        // Listens just long enough to be given a port. At the end of the block the server is
        // destroyed and the port closed, so the connection is refused.
        LocalServer closed;
        gone = closed.url();
    }
    UpdateCheck::overrideEndpoint(gone);
    const Outcome refused = runAndWait();
    ASSERT_TRUE(refused.result && std::holds_alternative<Failure>(*refused.result));
    EXPECT_EQ(std::get<Failure>(*refused.result).kind, Failure::Kind::network);
    // Only the fixed beginning is compared, since the reason after it depends on the network
    // error.
    EXPECT_TRUE(std::get<Failure>(*refused.result).description().startsWith(
        QStringLiteral("Die Update-Auskunft war nicht erreichbar: ")));
}

TEST_F(UpdateCheckTest, theHttpStatusIsNotLookedAtAndNoEnglishTextReachesTheLabel) {
    LocalServer server;
    // The body alone decides: a readable answer counts even with status 404, while the HTML page
    // with status 500 fails as an answer that cannot be understood, not as a network failure.
    server.respond(R"({"version":"1.5"})", {}, "404 Not Found");
    server.respond("<html>Interner Fehler</html>", {}, "500 Internal Server Error");
    UpdateCheck::overrideEndpoint(server.url());
    const Outcome notFound = runAndWait();
    ASSERT_TRUE(notFound.result && std::holds_alternative<Answer>(*notFound.result));
    EXPECT_EQ(std::get<Answer>(*notFound.result).version, QStringLiteral("1.5"));

    const Outcome serverError = runAndWait();
    ASSERT_TRUE(serverError.result && std::holds_alternative<Failure>(*serverError.result));
    EXPECT_EQ(std::get<Failure>(*serverError.result).description(),
              QStringLiteral("Die Update-Auskunft war unverständlich."));
}

TEST_F(UpdateCheckTest, aBodyPastTheCapIsRefusedAtTheCap) {
    // Padded with blanks after the object: still a valid answer at exactly the cap, none a byte later.
    const QByteArray answer = R"({"version":"1.5"})";
    LocalServer server;
    // The object has 17 bytes, so the blanks fill the body up to maxAnswerBytes exactly. JSON
    // allows blanks after the value, which leaves the length as the only difference between the
    // two replies.
    server.respond(answer + QByteArray(UpdateCheck::maxAnswerBytes - answer.size(), ' '));
    server.respond(answer + QByteArray(UpdateCheck::maxAnswerBytes - answer.size() + 1, ' '));
    UpdateCheck::overrideEndpoint(server.url());
    const Outcome atCap = runAndWait();
    ASSERT_TRUE(atCap.result);
    EXPECT_TRUE(std::holds_alternative<Answer>(*atCap.result));
    const Outcome pastCap = runAndWait();
    ASSERT_TRUE(pastCap.result && std::holds_alternative<Failure>(*pastCap.result));
    // Going past the cap counts as a bad answer, although the connection itself worked.
    EXPECT_EQ(std::get<Failure>(*pastCap.result).kind, Failure::Kind::badAnswer);
}

TEST_F(UpdateCheckTest, anEndlessOrTricklingAnswerEndsTheCheck) {
    // The head lacks its closing blank line, so that a row can still add a header. Without a
    // length the body lasts until the connection closes, which this server never does by itself.
    const QByteArray open = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    const struct {
        const char* behaviour;
        QByteArray head;
        QByteArray chunk;
        int interval;
        Failure::Kind kind;
    } rows[] = {
        {"an endless string without a length", open + "\r\n{\"version\":\"", QByteArray(16384, 'x'), 0,
         Failure::Kind::badAnswer},
        {"a length far past the cap", open + "Content-Length: 1000000000\r\n\r\n{\"version\":\"",
         QByteArray(16384, 'x'), 0, Failure::Kind::badAnswer},
        // A byte every 50 ms never trips the 300 ms time-out without progress; the deadline ends it.
        {"a trickle", open + "\r\n{\"version\":\"", "1", 50, Failure::Kind::network},
    };
    for (const auto& row : rows) {
        StreamingServer server(row.head, row.chunk, row.interval);
        // 300 milliseconds without progress and 800 for the whole check. The trickle delivers a
        // byte every 50, so it passes the first limit and is stopped by the second after roughly
        // 16 bytes.
        UpdateCheck::overrideEndpoint(server.url(), 300, 800);
        const Outcome outcome = runAndWait();
        EXPECT_EQ(outcome.calls, 1) << row.behaviour;
        ASSERT_TRUE(outcome.result && std::holds_alternative<Failure>(*outcome.result)) << row.behaviour;
        const Failure& failure = std::get<Failure>(*outcome.result);
        EXPECT_EQ(failure.kind, row.kind) << row.behaviour;
        if (row.kind == Failure::Kind::network) {
            EXPECT_EQ(failure.description(),
                      QStringLiteral("Die Update-Auskunft war nicht erreichbar: Zeitüberschreitung bei der Anfrage."));
        }
        // The transfer is broken off, not drained.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return server.clientGone(); }, 5)) << row.behaviour;
        // The bound is 67108864 bytes. It is generous because the system's socket buffers accept
        // data that the client never reads.
        EXPECT_LT(server.sent(), qint64(64) << 20) << row.behaviour; // socket buffers, not an endless stream
    }
}

TEST_F(UpdateCheckTest, aBuildWithoutEndpointSaysSoWithoutAskingTheNetwork) {
    // An empty address stands for a build without an endpoint. That differs from the empty
    // optional in TearDown(), which lifts the override.
    UpdateCheck::overrideEndpoint(QUrl());
    const Outcome outcome = runAndWait();
    // Even with no request to make, the result arrives through the callback, once and on the main
    // thread, so callers need no separate path for this case.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.onMainThread);
    ASSERT_TRUE(outcome.result && std::holds_alternative<Failure>(*outcome.result));
    EXPECT_EQ(std::get<Failure>(*outcome.result).kind, Failure::Kind::notConfigured);
    EXPECT_EQ(std::get<Failure>(*outcome.result).description(),
              QStringLiteral("Diese Fassung wurde ohne Update-Auskunft gebaut."));
}

} // namespace
