// The launcher on a real desktop: an X server with openbox and a private session bus. What is checked
// is what a user sees: the panel opens on a request with the text in the field, the keys typed next land
// after it, the keyboard goes back to the window that had it, and a second start hands over.
#include "Platform/Session/Bus.h"
#include "Platform/Desktop/DesktopWindowSystem.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherPanel.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForStarted() && process.waitForFinished(30000) && process.exitCode() == 0;
}

QString dumpPath() {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tastlin/liststate.txt");
}

// Asks the running instance for its state dump and returns it once it is there.
QString askForDump() {
    QFile::remove(dumpPath());
    if (!Bus::sendDumpState().ok) return {};
    TestSupport::waitUntil([] { return QFile::exists(dumpPath()); }, 30);
    QFile file(dumpPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class RunningInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Bus::instanceRunning());
        // A small home on which the self-test at launch passes: a failing one would put its alert in
        // front of the panel.
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        const QString home = qEnvironmentVariable("HOME");
        QString shared = qEnvironmentVariable("XDG_DATA_DIRS");
        TestSupport::writeFile(data + "/applications/notizblock.desktop",
                               "[Desktop Entry]\nType=Application\nName=Notizblock\nExec=/bin/true %f\n");
        TestSupport::writeFile(shared + "/applications/rechenschieber.desktop",
                               "[Desktop Entry]\nType=Application\nName=Rechenschieber\nExec=/bin/true\n");
        TestSupport::writeFile(home + "/Documents/brief.txt", "Sehr geehrte Damen und Herren\n");
        TestSupport::writeFile(home + "/Downloads/liste.csv", "a;b\n");
        QFile::link("/usr/share/mime", shared + "/mime");

        first.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        first.start(QStringLiteral(TASTLIN_BINARY), {});
        ASSERT_TRUE(first.waitForStarted());
        ASSERT_TRUE(TestSupport::waitUntil([] { return Bus::instanceRunning(); }, 60));
        ASSERT_TRUE(TestSupport::waitUntil(
            [this] {
                log += first.readAllStandardError();
                return log.contains("Selbsttest bestanden") || log.contains("SELBSTTEST FEHLGESCHLAGEN");
            },
            120));
        ASSERT_TRUE(log.contains("[Tastlin] Selbsttest bestanden")) << log.toStdString();
    }
    void TearDown() override {
        first.terminate();
        if (!first.waitForFinished(5000)) first.kill();
        first.waitForFinished();
        TestSupport::waitUntil([] { return !Bus::instanceRunning(); }, 5);
    }
    QProcess first;
    QByteArray log;
};

TEST_F(RunningInstance, showRequestOpensThePanelWithTheCaretAfterTheText) {
    struct Case {
        QString request;
        QString field;
    };
    for (const Case& c : {Case{QStringLiteral("f rechnung"), QStringLiteral("rechnungx")},
                          Case{QStringLiteral("f party 🎉"), QStringLiteral("party 🎉x")}}) {
        ASSERT_TRUE(Bus::sendShow(c.request).ok);
        QString shown;
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                shown = askForDump();
                return shown.contains(QStringLiteral("Panel sichtbar/Key:  true / true"));
            },
            60))
            << shown.toStdString();
        // A key typed now must land in the field, behind the text.
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("x")}));
        QString dump;
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                dump = askForDump();
                return dump.contains(QStringLiteral("Suchtext:            '") + c.field + QLatin1Char('\''));
            },
            60))
            << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("\nModus:               Dateien\n"))) << dump.toStdString();
    }
}

// The start that replaces the running program (after the screen permission was granted) waits for the
// old one to leave the bus name instead of handing its request over and ending.
TEST_F(RunningInstance, aReplacementWaitsForTheNameAndTakesOver) {
    QProcess replacement;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TASTLIN_RELAUNCH"), QStringLiteral("1"));
    replacement.setProcessEnvironment(environment);
    replacement.start(QStringLiteral(TASTLIN_BINARY), {});
    ASSERT_TRUE(replacement.waitForStarted());
    EXPECT_FALSE(replacement.waitForFinished(1000)) << "it waits while the old one holds the name";
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_TRUE(TestSupport::waitUntil([] { return Bus::instanceRunning(); }, 30)) << "the replacement owns the name";
    EXPECT_EQ(replacement.state(), QProcess::Running);
    ASSERT_TRUE(Bus::sendShow(QStringLiteral("f brief")).ok);
    EXPECT_TRUE(TestSupport::waitUntil(
        [] { return askForDump().contains(QStringLiteral("Panel sichtbar/Key:  true")); }, 60))
        << "and answers its requests";
    replacement.terminate();
    if (!replacement.waitForFinished(5000)) replacement.kill();
}

TEST_F(RunningInstance, secondStartHandsOverAndEnds) {
    QProcess second;
    second.start(QStringLiteral(TASTLIN_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(TestSupport::waitUntil(
        [] { return askForDump().contains(QStringLiteral("Panel sichtbar/Key:  true")); }, 60))
        << "the first instance opened its panel";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST(LauncherOnTheDesktop, keyboardGoesBackToTheWindowThatHadIt) {
    auto windows = std::make_shared<DesktopWindowSystem>();
    ASSERT_TRUE(windows->windowManagerRunning());

    // Another program's window, which the window manager gives the keyboard as it appears.
    QProcess editor;
    editor.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("editor"), QStringLiteral("Entwurf")});
    ASSERT_TRUE(editor.waitForStarted());
    std::uint32_t editorWindow = 0;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto holder = windows->keyboardHolder();
        if (holder && holder->name == QStringLiteral("Xmessage")) editorWindow = holder->window;
        return editorWindow != 0;
    }));

    LauncherController::Services services = LauncherController::Services::standard();
    services.windows = windows;
    LauncherController controller(std::move(services));
    controller.show();
    ASSERT_TRUE(controller.previousApp());
    EXPECT_EQ(controller.previousApp()->window, editorWindow);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller.panel()->isActiveWindow(); }));
    EXPECT_EQ(windows->keyboardHolder()->window, static_cast<std::uint32_t>(controller.panel()->winId()));
    // On every desktop, above the others, in neither taskbar nor pager. (Openbox keeps "every desktop" in
    // _NET_WM_DESKTOP alone and drops the sticky state it stands for.)
    const QString hints = output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(controller.panel()->winId()),
                                                          QStringLiteral("_NET_WM_DESKTOP"), QStringLiteral("_NET_WM_STATE")});
    EXPECT_TRUE(hints.contains(QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"))) << hints.toStdString();
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"})
        EXPECT_TRUE(hints.contains(QLatin1String(state))) << state << ": " << hints.toStdString();

    controller.hide(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller.lastFocusNote().contains(QStringLiteral("zurueck an ")); }));
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        const auto holder = windows->keyboardHolder();
        return holder && holder->window == editorWindow;
    })) << "the editor has the keyboard again";
    EXPECT_TRUE(controller.lastFocusNote().endsWith(QStringLiteral("zurueck an Xmessage")))
        << controller.lastFocusNote().toStdString();
    editor.kill();
    editor.waitForFinished();
}

} // namespace
