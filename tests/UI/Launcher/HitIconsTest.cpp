#include "UI/Launcher/HitIcons.h"

#include "Core/Search/Provider.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/IconFile.h"
#include "Platform/Desktop/IconTheme.h"
#include "Platform/Log.h"
#include "Platform/Storage/AppPaths.h"
#include "UI/Launcher/ResultCell.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// An icon path comes from a desktop entry, that is from outside: a FIFO behind it would block the window
// for good when the picture is read, /dev/zero would never end.
TEST(HitIcons, iconFilesThatAreNoRegularFilesAreNeverRead) {
    const QString fifo = AppPaths::home() + "/icon-fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoIcon = AppPaths::home() + "/fifo.png";
    const QString zeroIcon = AppPaths::home() + "/zero.png";
    ASSERT_TRUE(QFile::link(fifo, fifoIcon));
    ASSERT_TRUE(QFile::link("/dev/zero", zeroIcon));
    TestApplications::write(TestApplications::userFolder() + "/fifo.desktop",
                            "Name=Fifo\nExec=fifo\nIcon=" + QFile::encodeName(fifoIcon) + "\n");

    HitIcons icons;
    for (const QString& path : {fifoIcon, zeroIcon}) {
        SearchHit process;
        process.id = path;
        process.providerID = ProviderID::processes;
        process.icon = HitIcon::path(path);
        EXPECT_EQ(icons.icon(process).cacheKey(),
                  icons.symbol(ResultCell::symbol(ProviderID::processes)).cacheKey())
            << path.toStdString();
    }
    SearchHit application;
    application.id = TestApplications::userFolder() + "/fifo.desktop";
    application.providerID = ProviderID::apps;
    icons.icon(application); // returns, with the generic icon
}

// Watches the main thread while it looks icons up: should it hang in a FIFO, the watchdog writes into
// every FIFO after a generous deadline (so the test ends instead of hanging) and says so.
class FifoWatchdog {
public:
    explicit FifoWatchdog(QStringList fifos) : fifos_(std::move(fifos)) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (released_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
            blocked_ = true;
            // A reader waiting in open() is let go by a writer; the next FIFO it opens waits again.
            while (!released_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
                for (const QString& fifo : fifos_) {
                    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                }
            }
        });
    }
    // Whether the main thread was stuck.
    bool release() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        released_.notify_all();
        thread_.join();
        return blocked_;
    }

private:
    QStringList fifos_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool done_ = false;
    bool blocked_ = false;
    std::thread thread_;
};

// A theme in the user's own folder whose every picture of a file type and an application is a FIFO, one
// whose index is a FIFO, and an Icon= value that climbs out of the theme to a FIFO.
TEST(HitIcons, aFifoInTheIconThemeNeverStopsTheWindow) {
    const QString theme = AppPaths::dataHome() + "/icons/hicolor";
    QByteArray index = "[Icon Theme]\nName=Hicolor\nDirectories=";
    QStringList fifos;
    const QStringList sizes{"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"};
    for (const QString& size : sizes + QStringList{"scalable"}) {
        for (const QString& context : {QStringLiteral("mimetypes"), QStringLiteral("apps")}) {
            const QString folder = size + "/" + context;
            index += folder.toUtf8() + ",";
            const QString extension = size == "scalable" ? ".svg" : ".png";
            for (const QString& name : {QStringLiteral("text-plain"), QStringLiteral("text-x-generic"),
                                        QStringLiteral("fifo-app"), QStringLiteral("application-x-executable")})
                fifos << theme + "/" + folder + "/" + name + extension;
        }
    }
    index += "\n";
    for (const QString& size : sizes) {
        const int pixels = size.section('x', 0, 0).toInt();
        for (const char* context : {"mimetypes", "apps"})
            index += "[" + size.toUtf8() + "/" + context + "]\nSize=" + QByteArray::number(pixels) + "\nType=Fixed\n";
    }
    for (const char* context : {"mimetypes", "apps"})
        index += QByteArray("[scalable/") + context + "]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n";
    TestSupport::writeFile(theme + "/index.theme", index);
    fifos << AppPaths::home() + "/.icons/hicolor/index.theme" << AppPaths::home() + "/x/evil.png";
    for (const QString& fifo : fifos) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << fifo.toStdString();
    }
    TestApplications::write(TestApplications::userFolder() + "/fifo.desktop", "Name=Fifo\nExec=fifo\nIcon=fifo-app\n");
    TestApplications::write(TestApplications::userFolder() + "/climb.desktop",
                            "Name=Climb\nExec=climb\nIcon=../../../../../x/evil\n");
    // As on a desktop: the theme is named, and Qt's own loader would search the user's folder too.
    const QString desktopTheme = QIcon::themeName();
    const QStringList qtSearchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeName("hicolor");
    QIcon::setThemeSearchPaths({AppPaths::dataHome() + "/icons"});
    DesktopEntries::reloadShared();
    IconTheme::reloadShared();
    QStringList logged;
    Log::setCapture([&logged](const QString& line) { logged << line; });

    FifoWatchdog watchdog(fifos);
    HitIcons icons;
    SearchHit file;
    file.id = AppPaths::home() + "/notes.txt";
    file.providerID = ProviderID::files;
    // Drawn as a row draws them: a picture read only when painted must not block either.
    icons.icon(file).pixmap(HitIcons::iconSize);
    for (const char* entry : {"/fifo.desktop", "/climb.desktop"}) {
        SearchHit application;
        application.id = TestApplications::userFolder() + entry;
        application.providerID = ProviderID::apps;
        icons.icon(application).pixmap(HitIcons::iconSize);
    }
    SearchHit process;
    process.id = "4711";
    process.providerID = ProviderID::processes;
    process.icon = HitIcon::theme("fifo-app");
    EXPECT_EQ(icons.icon(process).cacheKey(), icons.symbol(ResultCell::symbol(ProviderID::processes)).cacheKey());
    // An SVG would have Qt's renderer open the files it names, unguarded.
    const QString linked = TestSupport::writeFile(
        AppPaths::home() + "/linked.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='16' height='16'>"
        "<image xlink:href='" + QFile::encodeName(fifos.front()) + "' width='16' height='16'/></svg>");
    EXPECT_TRUE(IconFile::icon(linked).isNull());
    const bool blocked = watchdog.release();
    Log::setCapture({});
    QIcon::setThemeName(desktopTheme);
    QIcon::setThemeSearchPaths(qtSearchPaths);
    IconTheme::reloadShared();

    EXPECT_FALSE(blocked) << "the main thread waited in a FIFO";
    // The FIFOs were found and refused, not missed.
    const auto refused = [&logged, &theme](const QString& name) {
        return std::any_of(logged.begin(), logged.end(), [&](const QString& line) {
            return line.contains("keine gewöhnliche Datei: " + theme) && line.contains(name);
        });
    };
    for (const char* name : {"/text-x-generic.", "/fifo-app.", "/application-x-executable."})
        EXPECT_TRUE(refused(name)) << name << "\n" << logged.join('\n').toStdString();
    EXPECT_FALSE(HitIcon::fromDesktopIcon("../../../x/evil").has_value());
    EXPECT_TRUE(HitIcon::fromDesktopIcon("firefox").has_value());
}

// The theme rules: the exact size first, else the closest; inherited themes; the unthemed pictures last;
// a name with a path separator is no icon name.
TEST(IconTheme, findsTheBestFileOfTheThemeChain) {
    const QString base = AppPaths::home() + "/themes";
    TestSupport::writeFile(base + "/Mine/index.theme", "[Icon Theme]\nInherits=Parent\nDirectories=16/apps,48/apps,sc/apps\n"
                                                      "[16/apps]\nSize=16\nType=Fixed\n[48/apps]\nSize=48\nType=Fixed\n"
                                                      "[sc/apps]\nSize=32\nMinSize=24\nMaxSize=40\nType=Scalable\n");
    TestSupport::writeFile(base + "/Parent/index.theme", "[Icon Theme]\nDirectories=32/apps\n[32/apps]\nSize=32\n");
    for (const char* file : {"/Mine/16/apps/both.png", "/Mine/48/apps/both.png", "/Mine/sc/apps/vector.svg",
                             "/Parent/32/apps/inherited.png"})
        TestSupport::writeFile(base + file, TestSupport::pngOf(4, 4));
    TestSupport::writeFile(AppPaths::home() + "/pixmaps/loose.xpm", "x");
    IconTheme theme({"Mine"}, {base}, {AppPaths::home() + "/pixmaps"});
    const struct {
        const char* name;
        int size;
        QString expected;
    } cases[] = {
        {"both", 16, base + "/Mine/16/apps/both.png"},
        {"both", 40, base + "/Mine/48/apps/both.png"},
        {"both", 20, base + "/Mine/16/apps/both.png"},
        {"vector", 28, base + "/Mine/sc/apps/vector.svg"},
        {"inherited", 16, base + "/Parent/32/apps/inherited.png"},
        {"loose", 16, AppPaths::home() + "/pixmaps/loose.xpm"},
        {"../Parent/32/apps/inherited", 32, QString()},
        {"nothing", 16, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(theme.find(c.name, c.size), c.expected) << c.name << " " << c.size;
    EXPECT_FALSE(theme.icon("both", 16).isNull());
}

} // namespace
