/*
 * Exercises the small platform services: turning the event loop, hopping between threads, serial
 * queues, folder locations, stored settings, log lines and a clock moved by hand. The settings
 * tests work on real files: they write a file at the path AppPaths derives from the environment,
 * read it through UserDefaults, then look at the file and its set-aside copy. Log lines are
 * captured into a local list, which shows when a damaged file is noticed and when it is kept. The
 * capture is taken away again before that list goes out of scope.
 */
#include "Platform/Storage/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/Dispatch.h"
#include "Platform/Log.h"
#include "Platform/SerialQueue.h"
#include "Platform/Storage/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

namespace {

TEST(Pump, returnsAtOnceForNoDurationAndTurnsTheLoopOtherwise) {
    bool fired = false;
    // A zero timer fires when the event loop next turns, so the flag shows whether pump ran the
    // loop.
    QTimer::singleShot(0, [&] { fired = true; });
    Dispatch::pump(0, 0.01);
    Dispatch::pump(-1, 0.01);
    EXPECT_FALSE(fired);
    QElapsedTimer timer;
    timer.start();
    Dispatch::pump(0.05, 0.01);
    EXPECT_TRUE(fired);
    // The limit lies a little below the 50 ms asked for, because elapsed() counts whole
    // milliseconds and timers may be slightly early.
    EXPECT_GE(timer.elapsed(), 45);
}

TEST(Dispatch, mainSyncIsDirectOnTheMainThreadAndHopsFromWorkers) {
    int direct = 0;
    Dispatch::mainSync([&] { direct = 1; });
    EXPECT_EQ(direct, 1);

    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    // The worker waits in mainSync until the main thread runs its closure, so the main thread has
    // to keep pumping below. A plain blocking wait here would leave both waiting for each other.
    // done is set after onMain, so once done is seen, onMain holds its final value.
    Dispatch::concurrentAsync(QStringLiteral("test.pool"), [&] {
        Dispatch::mainSync([&] { onMain = Dispatch::isMainThread(); });
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 5000) Dispatch::pump(0.01, 0.01);
    EXPECT_TRUE(onMain);
}

TEST(Dispatch, mainAsyncIsDroppedWhenItsContextIsGone) {
    bool ran = false;
    auto* context = new QObject;
    Dispatch::mainAsync([&] { ran = true; }, context);
    // The closure is already queued but the loop has not turned yet, so the context is gone before
    // the closure could run.
    delete context;
    Dispatch::pump(0.03, 0.01);
    EXPECT_FALSE(ran);
}

TEST(SerialQueue, runsInOrderAndSyncIsABarrier) {
    SerialQueue queue(QStringLiteral("de.korlumenwerk.Tastlin.test"));
    std::vector<int> order;
    // i is captured by value because the loop changes it before a job may run. The vector needs no
    // lock: the jobs run one after another, and it is read here after sync() has waited for them.
    for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    queue.sync();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    // A sync from inside the queue runs directly instead of waiting for itself.
    bool inner = false;
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);

    // Finishing runs what is queued and what those jobs queue through the queue itself; nothing after.
    std::vector<std::string> ran;
    queue.async([&] {
        ran.push_back("queued");
        queue.async([&] { ran.push_back("queued by a job"); });
    });
    // The job queued by the first job must still run before finish() returns. The async call after
    // it is dropped, so ran can be compared without another sync.
    queue.finish();
    queue.async([&] { ran.push_back("after the end"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"queued", "queued by a job"}));
}

TEST(AppPaths, foldersLieInTheTemporaryHomeAndArePrivate) {
    const QString home = AppPaths::home();
    EXPECT_TRUE(home.contains(QStringLiteral("tastlin-test-")));
    const QString data = AppPaths::dataFolder();
    EXPECT_EQ(data, home + QStringLiteral("/.local/share/Tastlin"));
    // The word struct is needed because stat is also the name of a function.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &info), 0);
    // st_mode also carries the file type, so the mask leaves just the permission bits. 0700 gives
    // access to the owner and to nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(AppPaths::settingsFile(), home + QStringLiteral("/.config/Tastlin/Tastlin.conf"));
    EXPECT_TRUE(AppPaths::tempFolder().endsWith(QStringLiteral("/run/Tastlin")));

    // A relative XDG variable is ignored, as the XDG rules say.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(AppPaths::dataFolder(), home + QStringLiteral("/.local/share/Tastlin"));
}

TEST(AppPaths, insideMeansTheFolderOrBelowIt) {
    struct Row {
        const char* path;
        const char* folder;
        bool inside;
    };
    // /home/xavier/a begins with the text /home/x but is not below that folder, so comparing
    // prefixes is not enough: a slash or the end must follow. The root already ends in a slash and
    // still contains /anything, while an empty folder contains nothing.
    const Row rows[] = {
        {"/home/x", "/home/x", true},           {"/home/x/a", "/home/x", true},
        {"/home/xavier/a", "/home/x", false},   {"/home", "/home/x", false},
        {"/anything", "/", true},               {"/home/x/a", "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AppPaths::isInside(QString::fromUtf8(r.path), QString::fromUtf8(r.folder)), r.inside) << r.path;
    EXPECT_EQ(AppPaths::abbreviatingHome(QStringLiteral("/home/x/Dokumente"), QStringLiteral("/home/x")),
              QStringLiteral("~/Dokumente"));
    EXPECT_EQ(AppPaths::abbreviatingHome(QStringLiteral("/home/xavier"), QStringLiteral("/home/x")),
              QStringLiteral("/home/xavier"));
    EXPECT_EQ(AppPaths::abbreviatingHome(QStringLiteral("/home/x"), QStringLiteral("/home/x")), QStringLiteral("~"));
}

TEST(UserDefaults, booleansAndTextSurviveAndAbsentReadsFalse) {
    EXPECT_FALSE(UserDefaults::boolForKey(QStringLiteral("saveScreenshots")));
    UserDefaults::setBool(QStringLiteral("saveScreenshots"), true);
    UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("none"));
    UserDefaults::setValue(QStringLiteral("odd"), QStringLiteral("ja"));
    EXPECT_TRUE(UserDefaults::boolForKey(QStringLiteral("saveScreenshots")));
    // The text "ja" is stored but is not a true value, so it reads as false, just like an absent
    // key.
    EXPECT_FALSE(UserDefaults::boolForKey(QStringLiteral("odd")));
    EXPECT_EQ(UserDefaults::stringForKey(QStringLiteral("hotkey")), QStringLiteral("none"));
    EXPECT_TRUE(QFileInfo::exists(AppPaths::settingsFile()));
    UserDefaults::remove(QStringLiteral("hotkey"));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("hotkey")));
}

TEST(UserDefaults, aSettingsFileThatIsNoRegularFileIsSetAsideInsteadOfRead) {
    const QString path = AppPaths::settingsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString fifo = path + QStringLiteral(".fifo");
    // Opening a FIFO for reading normally blocks until a writer appears. A settings file reached
    // through a link to one would therefore hang the reader if it were opened before its kind was
    // checked.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, path));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("hotkey")));
    UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("none"));
    EXPECT_EQ(UserDefaults::stringForKey(QStringLiteral("hotkey")), QStringLiteral("none"));
    // The link itself was moved aside, not its target, so it still points at the FIFO, and a
    // regular file could take its old place.
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".unreadable")).symLinkTarget(), fifo);
}

TEST(UserDefaults, aDamagedSettingsFileIsKeptBeforeTheFirstWrite) {
    // A folder of its own: the settings of this process are opened afresh.
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir::homePath() + QStringLiteral("/damaged-config")));
    const QString path = AppPaths::settingsFile();
    // The third line has a control byte and no equals sign, while the lines around it are well
    // formed and must stay readable.
    const QByteArray damaged = "[General]\nsaveScreenshots=true\n\x01 von Hand verdorben\nhotkey=none\n";
    TestSupport::writeFile(path, damaged);
    QStringList log;
    Log::setCapture([&](const QString& line) { log << line; });
    EXPECT_TRUE(UserDefaults::boolForKey(QStringLiteral("saveScreenshots")));
    EXPECT_EQ(log, QStringList{"[Tastlin] Einstellungen nicht ganz lesbar: " + path});
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable"))) << "reading alone keeps nothing aside";

    UserDefaults::setBool(QStringLiteral("launchAtLogin"), true);
    UserDefaults::remove(QStringLiteral("hotkey"));
    Log::setCapture({});
    // mid(1) skips the message from reading. Of the two writes, setBool keeps the copy and remove
    // must not report a second one, so exactly one line is left.
    EXPECT_EQ(log.mid(1), QStringList{"[Tastlin] Nicht lesbare Einstellungen aufbewahrt als " + path + ".unreadable"});
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    // The copy holds the same settings as the original, so neither the group nor others may read
    // it.
    EXPECT_EQ(aside.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The readable settings live on in the rewritten file.
    QSettings rewritten(path, QSettings::IniFormat);
    EXPECT_EQ(rewritten.status(), QSettings::NoError);
    EXPECT_EQ(rewritten.value(QStringLiteral("saveScreenshots")).toString(), QStringLiteral("true"));
    EXPECT_EQ(rewritten.value(QStringLiteral("launchAtLogin")).toString(), QStringLiteral("true"));
    qputenv("XDG_CONFIG_HOME", configBefore);
}

TEST(UserDefaults, unreadableLinesAreKeptAsideAndNeverReadNorRewritten) {
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir::homePath() + QStringLiteral("/crafted-config")));
    const QString path = AppPaths::settingsFile();
    // The doubled backslashes put the escape text itself into the file, not the bytes it stands
    // for. The line with the key hotkey/ must not win over the plain hotkey line after it.
    const QByteArray crafted = "[General]\nsaveScreenshots=true\nx//a=1\nhotkey/=kaputt\nhotkey=none\n"
                               "caffeine=@Variant(garbage)\nbig=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\n";
    TestSupport::writeFile(path, crafted);
    QStringList log;
    Log::setCapture([&](const QString& line) { log << line; });
    EXPECT_TRUE(UserDefaults::boolForKey(QStringLiteral("saveScreenshots")));
    EXPECT_EQ(UserDefaults::stringForKey(QStringLiteral("hotkey")), QStringLiteral("none"));
    for (const char* key : {"x/a", "caffeine", "big"})
        EXPECT_FALSE(UserDefaults::contains(QString::fromLatin1(key))) << key;
    // Here reading alone already sets the copy aside, unlike in the test before, where that waits
    // for the first write.
    EXPECT_EQ(log,
              (QStringList{"[Tastlin] Einstellungen nicht ganz lesbar: " + path,
                           "[Tastlin] Nicht lesbare Einstellungen aufbewahrt als " + path + ".unreadable"}));
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), crafted);

    UserDefaults::setBool(QStringLiteral("launchAtLogin"), true);
    Log::setCapture({});
    EXPECT_EQ(log.size(), 2) << "the first write keeps nothing aside a second time";
    QSettings rewritten(path, QSettings::IniFormat);
    // The file is read by QSettings directly to see what is on disk. The good keys and the new one
    // remain, and the rejected lines are gone.
    EXPECT_EQ(rewritten.allKeys(), (QStringList{"hotkey", "launchAtLogin", "saveScreenshots"}));
    qputenv("XDG_CONFIG_HOME", configBefore);
}

TEST(Log, linesArePrefixedAndNeverFormats) {
    QStringList lines;
    Log::setCapture([&](const QString& line) { lines << line; });
    // Passed through a printf-style call, %s and %n would be taken as conversions. The text has to
    // arrive unchanged behind the prefix.
    Log::write(QStringLiteral("hotkey %s%n unavailable"));
    Log::setCapture({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), QStringLiteral("[Tastlin] hotkey %s%n unavailable"));
}

TEST(Clock, manualClockMovesOnlyWhenTold) {
    ManualClock clock(1000.0);
    const double before = clock.monotonic();
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(clock.now(), 1002.5);
    EXPECT_DOUBLE_EQ(clock.monotonic() - before, 2.5);
    // The clock counts in seconds, so 1000.0 + 2.5 becomes 1002500 milliseconds since the epoch.
    EXPECT_EQ(clock.nowDateTime().toMSecsSinceEpoch(), 1002500);
}

} // namespace
