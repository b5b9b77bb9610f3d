// A command line beside a running Tastlin prints its answer; without one it is left to search itself.
#include "App/Modes/HeadlessService.h"
#include "Platform/Console.h"
#include "Platform/Session/Bus.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

QDBusConnection commandLine() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("command-line"));
}

TEST(HeadlessServiceDBus, PrintsTheRunningProgramsAnswerOrLeavesTheSearchToItself) {
    QStringList printed;
    Console::setCapture([&](const QString& value) { printed << value; });
    const Bus::Request request = HeadlessService::pathsRequest(QStringLiteral("bericht"));

    EXPECT_EQ(HeadlessService::askRunning(request, commandLine()), std::nullopt);
    EXPECT_TRUE(printed.isEmpty());

    // The running program, on a thread of its own: the command line's wait blocks this one.
    QThread thread;
    thread.start();
    auto* running =
        new Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("running")));
    running->moveToThread(&thread);
    QMetaObject::invokeMethod(
        running,
        [&] {
            running->claimName();
            running->serve([](const Bus::Request& asked, const Bus::Reply& reply) {
                reply(
                    {0,
                     {QStringLiteral("/h/") + asked.text + QStringLiteral(".pdf"), QStringLiteral("/h/b")}});
            });
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(HeadlessService::askRunning(request, commandLine()), 0);
    EXPECT_EQ(printed, (QStringList{"/h/bericht.pdf", "/h/b"}));

    QMetaObject::invokeMethod(
        running, [&] { delete running; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    Console::setCapture(nullptr);
}

} // namespace
