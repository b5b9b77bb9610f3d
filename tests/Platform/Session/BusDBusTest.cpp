// The program's bus face on a private session bus: the requests of a command-line run reach the running
// instance on its main thread, the name keeps a second instance out, and without a bus nothing breaks.
#include "Platform/Session/Bus.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A command-line run has a connection of its own.
QDBusConnection senderConnection() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sender"));
}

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
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        received.append(what);
    };
    ASSERT_TRUE(bus.listen([&](const QString& text) { note(QStringLiteral("show:") + text); },
                           [&] { note(QStringLiteral("dumpState")); }));

    for (const Bus::Sent& sent :
         {Bus::sendShow(QStringLiteral("v rechnung"), senderConnection()),
          Bus::sendDumpState(senderConnection()), Bus::sendShow(QString(), senderConnection())}) {
        EXPECT_TRUE(sent.ok);
        EXPECT_TRUE(sent.message.isEmpty());
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QStringList{"show:v rechnung", "dumpState", "show:"}));
    EXPECT_TRUE(onMainThread);

    // A request with a wrong signature, from a buggy or hostile sender, reaches no callback.
    QDBusMessage odd = QDBusMessage::createSignal(Bus::objectPath, Bus::interfaceName, Bus::showMember);
    odd << 42;
    senderConnection().send(odd);
    Bus::sendDumpState(senderConnection());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(received.back(), QStringLiteral("dumpState"));
}

TEST(Bus, theNameAdmitsOneInstanceAndIsFreeAgainWhenItEnds) {
    EXPECT_FALSE(Bus::instanceRunning(senderConnection()));
    auto first = std::make_unique<Bus>();
    EXPECT_EQ(first->claimName(), Bus::Claim::owned);
    EXPECT_EQ(first->claimName(), Bus::Claim::owned);
    EXPECT_TRUE(Bus::instanceRunning(senderConnection()));

    Bus second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second")));
    EXPECT_EQ(second.claimName(), Bus::Claim::taken);

    first.reset();
    EXPECT_FALSE(Bus::instanceRunning(senderConnection()));
    EXPECT_EQ(second.claimName(), Bus::Claim::owned);
}

TEST(Bus, withoutABusEveryOperationSaysSoAndNothingFails) {
    Bus bus(noBus());
    EXPECT_FALSE(bus.isConnected());
    EXPECT_EQ(bus.claimName(), Bus::Claim::noBus);
    EXPECT_FALSE(bus.listen([](const QString&) {}, [] {}));
    const Bus::Sent sent = Bus::sendShow(QStringLiteral("x"), noBus());
    EXPECT_FALSE(sent.ok);
    EXPECT_EQ(sent.message, Bus::unavailableText());
    EXPECT_TRUE(sent.message.startsWith(QStringLiteral("Kein D-Bus-Sitzungsbus erreichbar")));
    EXPECT_FALSE(Bus::sendDumpState(noBus()).ok);
    EXPECT_FALSE(Bus::instanceRunning(noBus()));
}

} // namespace
