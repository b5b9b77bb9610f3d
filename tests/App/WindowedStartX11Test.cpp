// The window start on an X server without a session bus: the program still runs, says why it has no
// name on the bus, and keeps going.
#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

TEST(WindowedStart, runsWithoutASessionBus) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TASTLIN_BINARY), {});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray log;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            log += program.readAllStandardError();
            return log.contains("kein Sitzungsbus") || program.state() != QProcess::Running;
        },
        20))
        << log.toStdString();
    EXPECT_TRUE(log.contains("[Tastlin] kein Sitzungsbus")) << log.toStdString();
    // Still there a moment later: it runs its panel without the bus.
    TestSupport::waitUntil([] { return false; }, 0.5);
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    program.waitForFinished();
}

} // namespace
