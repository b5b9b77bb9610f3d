/*
 * Checks how a window is mapped to a desktop entry id and an id to a display name, using entry
 * files the fixture writes into a user and a system folder. The lookups take no table as argument,
 * so the shared entries are reloaded after the files are written and again after each test. One
 * test starts real processes to see when the launch record in a process's environment outranks the
 * window class. The last test stands apart from the fixture and covers the window system without a
 * display.
 */
#include "Platform/Desktop/DesktopIdLookup.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/DesktopWindowSystem.h"

#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class DesktopIdLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString user = TestApplications::userFolder() + QLatin1Char('/');
        const QString system = TestApplications::systemFolder() + QLatin1Char('/');
        // Every entry here starts the same harmless program.
        const auto entry = [](const QString& path, const QByteArray& body) {
            TestApplications::write(path, "Exec=/bin/true\n" + body);
        };
        entry(user + "firefox-esr.desktop", "Name=Firefox ESR\n");
        entry(system + "org.keepassxc.KeePassXC.desktop", "Name=KeePassXC\n");
        entry(system + "code.desktop", "Name=Visual Studio Code\nStartupWMClass=Code\n");
        entry(system + "codium.desktop", "Name=VSCodium\nStartupWMClass=VSCodium\n");
        // The body ends inside a second group whose Name is "Neues Fenster". A reader that ignored
        // group headers would take that for the application's name, while the name test expects
        // "Dateien".
        entry(system + "org.gnome.Nautilus.desktop",
              "Name=Files\nName[de]=Dateien\n[Desktop Action new]\nName=Neues Fenster\n");
        // An entry in a subfolder gets an id with the slash turned into a dash:
        // kde/dolphin.desktop is looked up as kde-dolphin.desktop below.
        entry(system + "kde/dolphin.desktop", "Name=Dolphin\n");
        // The same id in the user's folder hides the system's.
        entry(user + "code.desktop", "Name=Code (eigene)\nStartupWMClass=Code\n");
        // Has to follow the writes above, otherwise the lookups would answer from entries read
        // before these files existed.
        DesktopEntries::reloadShared();
    }
    void TearDown() override { DesktopEntries::reloadShared(); }
};

TEST_F(DesktopIdLookupTest, findsTheEntryOfAWindowByItsClass) {
    // Each row rests on a different step of the search. For "Electron-Wrapper" no entry fits the
    // class, so the instance "code" decides; "VSCodium" has no vscodium.desktop, but
    // codium.desktop claims it through StartupWMClass. The last row returns bitwarden.desktop
    // although no such file was written, so a returned id does not prove that an entry exists.
    const struct {
        const char* behaviour;
        const char* instance;
        const char* windowClass;
        const char* id;
    } cases[] = {
        {"the class lowercased names the file", "Navigator", "Firefox-esr", "firefox-esr.desktop"},
        {"a reverse-DNS file ending in the class", "keepassxc", "KeePassXC",
         "org.keepassxc.KeePassXC.desktop"},
        {"the instance when the class finds nothing", "code", "Electron-Wrapper", "code.desktop"},
        {"StartupWMClass names the class", "vscodium-main", "VSCodium", "codium.desktop"},
        {"without an entry the lowercased class stands in", "bitwarden", "Bitwarden", "bitwarden.desktop"},
    };
    // Process id 0 stands for no known process, which leaves the instance and the class as the
    // only evidence.
    for (const auto& c : cases)
        EXPECT_EQ(
            DesktopIdLookup::forWindow(0, QString::fromUtf8(c.instance), QString::fromUtf8(c.windowClass)),
            QString::fromUtf8(c.id))
            << c.behaviour;
    // With both strings empty the result is no value, not an id made of the bare suffix.
    EXPECT_FALSE(DesktopIdLookup::forWindow(0, QString(), QString())) << "a window without class";
}

TEST_F(DesktopIdLookupTest, namesAnApplicationInGermanWhereItCan) {
    EXPECT_EQ(DesktopIdLookup::displayName(QStringLiteral("org.gnome.Nautilus.desktop")),
              QStringLiteral("Dateien"));
    // The system's code.desktop says "Visual Studio Code"; the user's file of the same id wins.
    EXPECT_EQ(DesktopIdLookup::displayName(QStringLiteral("code.desktop")), QStringLiteral("Code (eigene)"));
    EXPECT_EQ(DesktopIdLookup::displayName(QStringLiteral("kde-dolphin.desktop")), QStringLiteral("Dolphin"));
    // Unlike forWindow, displayName makes up nothing for an unknown id, and an id that contains
    // path steps gives no name either.
    EXPECT_FALSE(DesktopIdLookup::displayName(QStringLiteral("gibtsnicht.desktop")));
    EXPECT_FALSE(DesktopIdLookup::displayName(QStringLiteral("../../etc/passwd")));
}

TEST_F(DesktopIdLookupTest, trustsTheLaunchRecordOnlyForTheLaunchedProcessItself) {
    const QString file = TestApplications::systemFolder() + QStringLiteral("/org.gnome.Nautilus.desktop");
    // A sleeping process whose environment names the file and the pid GLib launched it as; exec keeps
    // the shell's pid, so "$$" is the pid of the sleeping process itself.
    const auto start = [&file](QProcess& process, const QString& launchedPid) {
        // The pid is put in as shell text: "$$" is expanded by the shell, "1" stays as it is. The
        // second process thus carries a record naming a process other than itself, as a child that
        // inherited its parent's environment would.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec env GIO_LAUNCHED_DESKTOP_FILE='%1' "
                                                            "GIO_LAUNCHED_DESKTOP_FILE_PID=%2 sleep 30")
                                                 .arg(file, launchedPid)});
        // This only waits for the shell to start; the two exec steps to env and sleep may still be
        // ahead.
        return process.waitForStarted();
    };
    QProcess launched;
    ASSERT_TRUE(start(launched, QStringLiteral("$$")));
    QProcess child;
    ASSERT_TRUE(start(child, QStringLiteral("1")));
    // The environment is in place once env has replaced itself with sleep.
    const auto environReady = [](const QProcess& p) {
        // The returned check keeps a reference to the process, which must outlive it. The command
        // line starts with "/bin/sh", then "env", and with "sleep" only after the last exec.
        return [&p] {
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
            return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("sleep");
        };
    };
    ASSERT_TRUE(TestSupport::waitUntil(environReady(launched)));
    ASSERT_TRUE(TestSupport::waitUntil(environReady(child)));

    // No entry fits the class "X", so the answer shows which evidence was used: the Nautilus id
    // comes from the launch record, x.desktop from the lowercased class.
    EXPECT_EQ(DesktopIdLookup::forWindow(launched.processId(), QStringLiteral("x"), QStringLiteral("X")),
              QStringLiteral("org.gnome.Nautilus.desktop"));
    EXPECT_EQ(DesktopIdLookup::forWindow(child.processId(), QStringLiteral("x"), QStringLiteral("X")),
              QStringLiteral("x.desktop"));
    // Spares the rest of the 30 seconds. When an assertion above returns early, the QProcess
    // destructors end the processes instead.
    launched.kill();
    child.kill();
    launched.waitForFinished();
    child.waitForFinished();
}

TEST(X11WindowSystem, withoutADisplayKnowsNoFrontmostApplication) {
    const QByteArray saved = qgetenv("DISPLAY");
    // The variable must be gone before the object is made, and it belongs to the whole process, so
    // the old value is put back for later tests.
    qunsetenv("DISPLAY");
    DesktopWindowSystem system;
    EXPECT_FALSE(system.connected());
    EXPECT_FALSE(system.frontmostApplication());
    if (!saved.isEmpty()) qputenv("DISPLAY", saved);
}

} // namespace
