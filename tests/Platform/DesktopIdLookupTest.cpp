/*
 * Checks how a window is traced to the id of a desktop entry, by its class, its instance or the
 * launch record in its process's environment, and how such an id becomes a name to show. The
 * fixture writes entries into a user and a system folder and then reloads the shared entry list
 * that the lookups draw on. The launch record is tested on real child processes, because it is
 * read by pid. A last test covers the X11 side without a display.
 */
#include "Platform/DesktopIdLookup.h"
#include "Platform/DesktopEntries.h"
#include "Platform/X11WindowSystem.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString applications() {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/");
}
QString systemApplications() {
    return qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':')).constFirst() +
           QStringLiteral("/applications/");
}

void entry(const QString& path, const QByteArray& body) {
    // The body comes last so that it can open a further group, as the Nautilus entry does with its
    // action.
    TestSupport::writeFile(path, "[Desktop Entry]\nType=Application\nExec=/bin/true\n" + body);
}

class DesktopIdLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        entry(applications() + "firefox-esr.desktop", "Name=Firefox ESR\n");
        entry(systemApplications() + "org.keepassxc.KeePassXC.desktop", "Name=KeePassXC\n");
        entry(systemApplications() + "code.desktop", "Name=Visual Studio Code\nStartupWMClass=Code\n");
        entry(systemApplications() + "codium.desktop", "Name=VSCodium\nStartupWMClass=VSCodium\n");
        // The action's own Name stands after the entry's; it must not be taken for the
        // application's name.
        entry(systemApplications() + "org.gnome.Nautilus.desktop",
              "Name=Files\nName[de]=Dateien\n[Desktop Action new]\nName=Neues Fenster\n");
        // A file in a subfolder gets an id joined with a dash: kde/dolphin.desktop is looked up as
        // kde-dolphin.desktop.
        entry(systemApplications() + "kde/dolphin.desktop", "Name=Dolphin\n");
        // The same id in the user's folder hides the system's.
        entry(applications() + "code.desktop", "Name=Code (eigene)\nStartupWMClass=Code\n");
        // Reload after the last write; a list read earlier would lack these entries.
        DesktopEntries::reloadShared();
    }
    void TearDown() override { DesktopEntries::reloadShared(); }
};

TEST_F(DesktopIdLookupTest, findsTheEntryOfAWindowByItsClass) {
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
    // Pid 0 gives no process to read a launch record from, so class and instance decide alone. In
    // the third case nothing fits "Electron-Wrapper", so the instance "code" is tried and finds
    // code.desktop.
    for (const auto& c : cases)
        EXPECT_EQ(
            DesktopIdLookup::forWindow(0, QString::fromUtf8(c.instance), QString::fromUtf8(c.windowClass)),
            QString::fromUtf8(c.id))
            << c.behaviour;
    EXPECT_FALSE(DesktopIdLookup::forWindow(0, QString(), QString())) << "a window without class";
}

TEST_F(DesktopIdLookupTest, namesAnApplicationInGermanWhereItCan) {
    EXPECT_EQ(DesktopIdLookup::displayName(QStringLiteral("org.gnome.Nautilus.desktop")),
              QStringLiteral("Dateien"));
    EXPECT_EQ(DesktopIdLookup::displayName(QStringLiteral("code.desktop")), QStringLiteral("Code (eigene)"));
    EXPECT_EQ(DesktopIdLookup::displayName(QStringLiteral("kde-dolphin.desktop")), QStringLiteral("Dolphin"));
    EXPECT_FALSE(DesktopIdLookup::displayName(QStringLiteral("gibtsnicht.desktop")));
    // An id with path parts must not lead out of the applications folders to another file.
    EXPECT_FALSE(DesktopIdLookup::displayName(QStringLiteral("../../etc/passwd")));
}

TEST_F(DesktopIdLookupTest, trustsTheLaunchRecordOnlyForTheLaunchedProcessItself) {
    const QString file = systemApplications() + QStringLiteral("org.gnome.Nautilus.desktop");
    QProcess launched;
    // exec keeps the shell's pid, so $$ is the pid of the sleeping process.
    launched.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("exec env GIO_LAUNCHED_DESKTOP_FILE='%1' "
                                                         "GIO_LAUNCHED_DESKTOP_FILE_PID=$$ sleep 30")
                                              .arg(file)});
    ASSERT_TRUE(launched.waitForStarted());
    QProcess child;
    // Pid 1 in the record imitates an environment inherited from another launched process: the
    // file is named, but the pid is not this process's own, so the record must not count.
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec env GIO_LAUNCHED_DESKTOP_FILE='%1' "
                                                      "GIO_LAUNCHED_DESKTOP_FILE_PID=1 sleep 30")
                                           .arg(file)});
    ASSERT_TRUE(child.waitForStarted());
    // The environment is in place once env has replaced itself with sleep.
    const auto environReady = [](const QProcess& p) {
        // The command line reads sh, then env, then sleep as the same pid is replaced.
        return [&p] {
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
            return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("sleep");
        };
    };
    ASSERT_TRUE(TestSupport::waitUntil(environReady(launched)));
    ASSERT_TRUE(TestSupport::waitUntil(environReady(child)));

    EXPECT_EQ(DesktopIdLookup::forWindow(launched.processId(), QStringLiteral("x"), QStringLiteral("X")),
              QStringLiteral("org.gnome.Nautilus.desktop"));
    // With the record refused, the lookup falls back to the lowercased class "x".
    EXPECT_EQ(DesktopIdLookup::forWindow(child.processId(), QStringLiteral("x"), QStringLiteral("X")),
              QStringLiteral("x.desktop"));
    launched.kill();
    child.kill();
    launched.waitForFinished();
    child.waitForFinished();
}

TEST(X11WindowSystem, withoutADisplayKnowsNoFrontmostApplication) {
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11WindowSystem system;
    EXPECT_FALSE(system.connected());
    EXPECT_FALSE(system.frontmostApplication());
    // A DISPLAY that was unset stays unset instead of coming back as an empty string.
    if (!saved.isEmpty()) qputenv("DISPLAY", saved);
}

} // namespace
