// The program's bus face on a private session bus: the requests of a command-line run reach the running
// instance on its main thread, the name keeps a second instance out, and without a bus nothing breaks.
#include "Platform/Log.h"
#include "Platform/Session/Bus.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A command-line run has a connection of its own.
QDBusConnection senderConnection() {
    // Qt keeps connections by name, so repeated calls give the same "sender" connection, apart
    // from the one sessionBus() returns. The bus delivers what one connection sends in the order
    // it was sent, and the tests below build on that.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sender"));
}

// No socket exists at this path, so the connection object is there but isConnected() is false.
QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                         QStringLiteral("nobus"));
}

TEST(Bus, requestsFromAnotherProcessArriveInOrderOnTheMainThread) {
    Bus bus;
    ASSERT_TRUE(bus.isConnected());
    QStringList received;
    bool onMainThread = true;
    const auto note = [&](const QString& what) {
        // The flag is sticky: one callback on another thread turns it false for the rest of the
        // test, whatever the later ones do.
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        received.append(what);
    };
    ASSERT_TRUE(bus.listen([&](const QString& text) { note(QStringLiteral("show:") + text); },
                           [&] { note(QStringLiteral("dumpState")); }));

    // A braced list is evaluated from left to right, so the three requests leave in the order
    // written. The last one has an empty text, which must still arrive as a request and is noted
    // as "show:".
    for (const Bus::Sent& sent :
         {Bus::sendShow(QStringLiteral("v rechnung"), senderConnection()),
          Bus::sendDumpState(senderConnection()), Bus::sendShow(QString(), senderConnection())}) {
        EXPECT_TRUE(sent.ok);
        EXPECT_TRUE(sent.message.isEmpty());
    }
    // Sending only hands the message to the bus. The callbacks run while this wait lets the main
    // thread handle events.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QStringList{"show:v rechnung", "dumpState", "show:"}));
    EXPECT_TRUE(onMainThread);

    // A request with a wrong signature, from a buggy or hostile sender, reaches no callback.
    QDBusMessage odd = QDBusMessage::createSignal(Bus::objectPath, Bus::interfaceName, Bus::showMember);
    // The member carries an int here where sendShow passes a text.
    odd << 42;
    senderConnection().send(odd);
    // This request marks the end: it follows the odd one on the same connection, so once it is
    // noted the odd one has been dealt with. Had that reached a callback, the fourth entry would
    // not be "dumpState".
    Bus::sendDumpState(senderConnection());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(received.back(), QStringLiteral("dumpState"));
}

TEST(Bus, theNameAdmitsOneInstanceAndIsFreeAgainWhenItEnds) {
    EXPECT_FALSE(Bus::instanceRunning(senderConnection()));
    auto first = std::make_unique<Bus>();
    EXPECT_EQ(first->claimName(), Bus::Claim::owned);
    // Claiming again on the connection that already has the name still counts as owned, not as
    // taken.
    EXPECT_EQ(first->claimName(), Bus::Claim::owned);
    EXPECT_TRUE(Bus::instanceRunning(senderConnection()));

    // On D-Bus a name belongs to a connection, so the rival needs one of its own; on the first
    // one's connection it would be the owner itself.
    Bus second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second")));
    EXPECT_EQ(second.claimName(), Bus::Claim::taken);

    first.reset();
    // Nobody has the name now, which also shows that the refused claim left no place in a queue:
    // the second instance gets the name only by claiming again.
    EXPECT_FALSE(Bus::instanceRunning(senderConnection()));
    EXPECT_EQ(second.claimName(), Bus::Claim::owned);
}

// The running instance on a thread of its own: a command line's ask blocks the thread it is made on.
class ServingInstance {
public:
    // The thread starts first because the blocking call below is carried out by its event loop.
    // That call returns only after the lambda has run, so the lambda may use the parameters by
    // reference and claimed_ is set when the constructor ends.
    explicit ServingInstance(Bus::Answering answering, bool serve = true) {
        thread_.start();
        bus_ = new Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("serving")));
        bus_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            bus_,
            [&] {
                claimed_ = bus_->claimName() == Bus::Claim::owned;
                // With serve false the instance has the name but answers no searches.
                if (serve) bus_->serve(std::move(answering));
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServingInstance() {
        // The bus is deleted on the thread it lives on, while that thread's event loop still runs.
        // After quit() nobody would carry out the call and it would block forever.
        QMetaObject::invokeMethod(
            bus_, [this] { delete bus_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool claimed() const { return claimed_; }

private:
    QThread thread_;
    Bus* bus_ = nullptr;
    bool claimed_ = false;
};

TEST(Bus, aSearchAskedOfTheInstanceIsAnsweredWithItsStatusAndLines) {
    std::vector<Bus::Request> asked;
    ServingInstance instance([&](const Bus::Request& request, const Bus::Reply& reply) {
        // This runs on the serving thread. The test reads the list only after askInstance has
        // returned, and the entry is added before the reply is given.
        asked.push_back(request);
        // The empty last line has to survive the way back, so the answer has two lines, not one.
        reply({1, {QStringLiteral("Endstand: 0 Treffer"), QString()}});
        reply({0, {QStringLiteral("a second reply is dropped")}});
    });
    ASSERT_TRUE(instance.claimed());
    // The umlaut and the line break must reach the instance unchanged, as the comparison at the
    // end checks.
    const Bus::Request request{QStringLiteral("type"), QStringLiteral("f bericht ä\n"),
                               QStringLiteral("files"), 25};
    const std::optional<Bus::Answer> answer = Bus::askInstance(request, 10000, senderConnection());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 1);
    EXPECT_EQ(answer->lines, (QStringList{"Endstand: 0 Treffer", ""}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), request);
}

TEST(Bus, aSearchNobodyAnswersIsNoAnswer) {
    const Bus::Request request{QStringLiteral("paths"), QStringLiteral("x"), {}, 0};
    // Without an instance (the common case) the log stays quiet: the command line just searches itself.
    QStringList logged;
    Log::setCapture([&](const QString& line) { logged << line; });
    EXPECT_FALSE(Bus::askInstance(request, 10000, senderConnection())) << "no instance";
    EXPECT_FALSE(Bus::askInstance(request, 10000, noBus())) << "no bus";
    // The capture ends before the third case, so quiet is asked only of the first two.
    Log::setCapture({});
    EXPECT_EQ(logged, QStringList());
    // The callback would never reply, but with false it is not even handed to the bus.
    ServingInstance older([](const Bus::Request&, const Bus::Reply&) {}, false);
    ASSERT_TRUE(older.claimed());
    EXPECT_FALSE(Bus::askInstance(request, 10000, senderConnection())) << "an instance that does not serve";
}

TEST(Bus, withoutABusEveryOperationSaysSoAndNothingFails) {
    Bus bus(noBus());
    EXPECT_FALSE(bus.isConnected());
    EXPECT_EQ(bus.claimName(), Bus::Claim::noBus);
    EXPECT_FALSE(bus.listen([](const QString&) {}, [] {}));
    const Bus::Sent sent = Bus::sendShow(QStringLiteral("x"), noBus());
    EXPECT_FALSE(sent.ok);
    EXPECT_EQ(sent.message, Bus::unavailableText());
    // Only the beginning is fixed here; the rest of the text may change without breaking the test.
    EXPECT_TRUE(sent.message.startsWith(QStringLiteral("Kein D-Bus-Sitzungsbus erreichbar")));
    EXPECT_FALSE(Bus::sendDumpState(noBus()).ok);
    EXPECT_FALSE(Bus::instanceRunning(noBus()));
}

} // namespace
