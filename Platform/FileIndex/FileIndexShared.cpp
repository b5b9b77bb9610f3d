#include "Platform/FileIndex/FileIndex.h"

#include "Platform/Dispatch.h"
#include "Platform/Storage/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <mutex>

// The process-wide index and the options it opens with.

namespace {

std::mutex sharedLock;
std::shared_ptr<FileIndex> sharedIndex;
std::atomic<bool> sharedWatching{true};
bool sharedClosed = false; // under sharedLock

// How long the application's end waits for the queries still under way; once told to stop they end in
// moments.
constexpr int queryDrainMilliseconds = 30000;

QString xdgFolder(const char* variable, const QString& belowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(AppPaths::home() + QLatin1Char('/') + belowHome);
}

} // namespace

const QString FileIndex::queryPool = QStringLiteral("de.korlumenwerk.Tastlin.query");

QStringList FileIndex::defaultRoots() {
    QStringList roots;
    const auto add = [&](const QString& path) {
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) return;
        const QString clean = QDir::cleanPath(path);
        if (!roots.contains(clean)) roots << clean;
    };
    const QString configured = qEnvironmentVariable("TASTLIN_INDEX_ROOTS");
    if (!configured.isEmpty()) {
        // A relative root means the folder below the current one, as on any command line.
        for (const QString& path : configured.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            add(QDir::current().absoluteFilePath(path));
        return roots;
    }
    // The application folders first: they are small, and a first build then finds the programs within
    // moments instead of after the whole home folder.
    add(xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(dir + QStringLiteral("/applications"));
    add(AppPaths::home());
    return roots;
}

FileIndex::Options FileIndex::defaultOptions() {
    Options options;
    options.databasePath = AppPaths::cacheFolder() + QStringLiteral("/index.sqlite");
    options.roots = defaultRoots();
    options.excluded = {xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")),
                        xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Trash"),
                        QFileInfo(options.databasePath).absolutePath()};
    options.clock = Clock::system();
    return options;
}

std::shared_ptr<FileIndex> FileIndex::open(Options options) {
    std::shared_ptr<FileIndex> index(new FileIndex(std::move(options)));
    index->start();
    return index;
}

std::shared_ptr<FileIndex> FileIndex::shared() {
    std::lock_guard guard(sharedLock);
    // A query that runs on after the application ended would build an index in folders that may be gone
    // by then (a test's temporary home), from threads that outlive the tables it reads.
    if (sharedClosed || !QCoreApplication::instance() || QCoreApplication::closingDown()) return nullptr;
    if (!sharedIndex) {
        Options options = defaultOptions();
        options.watch = sharedWatching;
        sharedIndex = open(std::move(options));
        // Closed while the application object still exists, so no thread outlives Qt.
        qAddPostRoutine(closeShared);
    }
    return sharedIndex;
}

void FileIndex::closeShared() {
    std::shared_ptr<FileIndex> gone;
    {
        std::lock_guard guard(sharedLock);
        sharedClosed = true;
        gone = std::move(sharedIndex);
    }
    if (gone) {
        gone->stopping_ = true;
        gone->readyChanged_.notify_all();
        gone.reset();
    }
    // A query holds the index until it ends, and the last one out closes it.
    Dispatch::concurrentPool(queryPool)->waitForDone(queryDrainMilliseconds);
}

void FileIndex::reopenSharedForTesting() {
    std::lock_guard guard(sharedLock);
    sharedClosed = false;
}

void FileIndex::setSharedWatching(bool watch) {
    sharedWatching = watch;
}

std::size_t FileIndex::sharedEntryCount() {
    std::lock_guard guard(sharedLock);
    return sharedIndex ? sharedIndex->itemCount() : 0;
}


bool FileIndex::sharedTakeInChanges(double seconds) {
    std::shared_ptr<FileIndex> index;
    {
        std::lock_guard guard(sharedLock);
        index = sharedIndex;
    }
    return !index || index->takeInChanges(seconds);
}

bool FileIndex::sharedIsPreparing() {
    std::lock_guard guard(sharedLock);
    return sharedIndex && (!sharedIndex->isReady() || sharedIndex->textWaiters_ > 0);
}
