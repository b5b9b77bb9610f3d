// A command line beside a running Tastlin prints its answer; without one it is left to search itself.
#include "App/Modes/HeadlessService.h"
#include "Platform/Console.h"
#include "Platform/Session/Bus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {

QDBusConnection commandLine() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("command-line"));
}

// A running program that answers with `answer`, on a thread of its own: the command line's wait blocks
// the test's thread.
class RunningProgram {
public:
    explicit RunningProgram(Bus::Answering answer) {
        thread_.start();
        bus_ = new Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("running")));
        bus_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            bus_,
            [this, answer = std::move(answer)] {
                bus_->claimName();
                bus_->serve(answer);
            },
            Qt::BlockingQueuedConnection);
    }
    ~RunningProgram() {
        QMetaObject::invokeMethod(
            bus_, [this] { delete bus_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    QThread thread_;
    Bus* bus_ = nullptr;
};

TEST(HeadlessServiceDBus, PrintsTheRunningProgramsAnswerOrLeavesTheSearchToItself) {
    QStringList printed;
    Console::setCapture([&](const QString& value) { printed << value; });
    const Bus::Request request = HeadlessService::pathsRequest(QStringLiteral("bericht"));

    EXPECT_EQ(HeadlessService::askRunning(request, commandLine()), std::nullopt);
    EXPECT_TRUE(printed.isEmpty());

    {
        const RunningProgram running([](const Bus::Request& asked, const Bus::Reply& reply) {
            reply({0, {QStringLiteral("/h/") + asked.text + QStringLiteral(".pdf"), QStringLiteral("/h/b")}});
        });
        EXPECT_EQ(HeadlessService::askRunning(request, commandLine()), 0);
        EXPECT_EQ(printed, (QStringList{"/h/bericht.pdf", "/h/b"}));
    }
    Console::setCapture(nullptr);
}

struct Finished {
    int status = -1;
    QStringList lines;
    QString errors;
};

// The real command line, on the test's private session bus; the index covers an empty folder.
Finished commandLineRun(const QStringList& arguments, const QByteArray& platform, const QByteArray& display) {
    static QTemporaryDir empty;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TASTLIN_INDEX_ROOTS"), empty.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TASTLIN_BINARY), arguments);
    Finished run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Every mode that can ask does so before it makes a GUI application: the display named here does not
// exist, so a GUI application would end the process instead of printing the running program's answer.
TEST(HeadlessServiceDBus, TheCommandLineAsksTheRunningProgramBeforeItOpensTheDisplay) {
    std::mutex lock;
    QList<Bus::Request> asked;
    const RunningProgram running([&](const Bus::Request& request, const Bus::Reply& reply) {
        {
            std::lock_guard guard(lock);
            asked << request;
        }
        reply({3, {QStringLiteral("/h/") + request.text, QStringLiteral("Ende")}});
    });

    const struct {
        QStringList arguments;
        Bus::Request request;
    } cases[] = {
        {{"--paths", "bericht"}, HeadlessService::pathsRequest(QStringLiteral("bericht"))},
        {{"--search", "bericht"},
         HeadlessService::searchRequest(QStringLiteral("bericht"), QueryMode::auto_)},
        {{"--type", "f bericht", "--ms", "0"}, HeadlessService::typeRequest(QStringLiteral("f bericht"), 0)},
    };
    for (const auto& c : cases) {
        const Finished run = commandLineRun(c.arguments, "xcb", ":4711");
        EXPECT_EQ(run.status, 3) << c.arguments.join(' ').toStdString() << run.errors.toStdString();
        EXPECT_EQ(run.lines, (QStringList{QStringLiteral("/h/") + c.request.text, "Ende", ""}));
        std::lock_guard guard(lock);
        ASSERT_FALSE(asked.isEmpty()) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(asked.takeLast(), c.request);
    }

}

// On a bus without a running program the command line searches by itself, with the GUI classes it then
// makes, and says nothing about the program it did not find.
TEST(HeadlessServiceDBus, WithoutARunningProgramTheCommandLineSearchesItselfQuietly) {
    const Finished run = commandLineRun({"--search", "6*7"}, "offscreen", "");
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.lines.join('\n').contains(QStringLiteral(". 42 "))) << run.lines.join('\n').toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("running instance"))) << run.errors.toStdString();
}

} // namespace
