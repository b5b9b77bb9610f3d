// Revealing a file: through the desktop's file manager on the session bus, else by opening its folder.
#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/Workspace.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Stands in for a file manager on the session bus. The class info sets the interface name callers
// address, and the slot's name and parameters form the method they call.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown += uris;
    }
};

TEST(WorkspaceReveal, theFileManagerShowsTheItemByItsAddress) {
    // A named connection of its own, so the call under test has to travel over the bus.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
    FakeFileManager manager;
    // The object is exported before the name is claimed; in the other order a caller could find
    // the name with nothing behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // The name is picked for its trouble: unencoded, the "#" would begin a fragment and cut the
    // address short.
    const QString file = TestSupport::writeFile(AppPaths::home() + QStringLiteral("/Ordner/-a b#ü.txt"), "x");
    EXPECT_TRUE(Workspace::system()->reveal(file));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QUrl(manager.shown.front()).toLocalFile(), file);

    // Gives the name back so that the next test finds no file manager here, and withdraws the
    // object before it is destroyed.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST(WorkspaceReveal, withoutAFileManagerTheFolderOpens) {
    const QString bin = AppPaths::home() + QStringLiteral("/bin-open");
    const QString marker = bin + QStringLiteral("/opened");
    TestSupport::writeScript(bin + QStringLiteral("/xdg-open"), "echo \"$*\" > '" + marker.toUtf8() + "'\n");
    // The search path holds nothing but the script's folder, so no real opener can be started. The
    // script gets by with echo, which the shell has built in.
    TestSupport::ScopedEnvironment path("PATH", QFile::encodeName(bin));

    const QString file = TestSupport::writeFile(AppPaths::home() + QStringLiteral("/Ablage/brief.txt"), "x");
    EXPECT_TRUE(Workspace::system()->reveal(file));
    // The shell creates the marker empty before echo fills it, so the size is checked and not mere
    // existence.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(marker).size() > 0; }, 15));
    QFile opened(marker);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()).trimmed(), AppPaths::home() + QStringLiteral("/Ablage"));
}

} // namespace

#include "WorkspaceDBusTest.moc"
