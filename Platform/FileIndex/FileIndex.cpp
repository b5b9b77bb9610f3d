#include "Platform/FileIndex/FileIndex.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndexCrawler.h"
#include "Platform/FileIndex/FileIndexQuery.h"
#include "Platform/FileIndex/FileIndexStore.h"
#include "Platform/FileIndex/FileIndexWatcher.h"
#include "Platform/Log.h"
#include "Platform/FileIndex/NameFolding.h"
#include "Platform/FileIndex/NameTableSnapshot.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Without enough watches, the folders are refreshed by modification time this often instead.
constexpr double degradedRescanInterval = 120;
constexpr int textBatch = 100;
// A content query waits at most this long (seconds) for the texts still to be read, then answers with what
// is there.
constexpr double textWaitLimit = 30;

// Pages are checked for damage at least this often (seconds), and after any run that did not end cleanly.
constexpr double checkInterval = 7 * 24 * 3600;

// A changed name table is written out at most this often (and after every build and refresh and at exit).
constexpr double snapshotInterval = 300;
// A process that lives on writes its snapshot anew (and maps it) once changes have rested this long and
// the last snapshot is old enough (or its delta large): others read the changes from the delta until then.
constexpr double snapshotQuietSpell = 10;
// A delta larger than this share of the snapshot (or than its floor) is folded into a new snapshot.
constexpr std::size_t deltaShare = 8;
constexpr std::size_t deltaFloor = 4u << 20;
// Seconds without a query after which a process that lives on gives freed memory back.
constexpr double searchQuietSpell = 5;

const QString builtKey = QStringLiteral("built");
const QString checkedKey = QStringLiteral("checked");
const QString generationKey = QStringLiteral("generation");
const QString typesKey = QStringLiteral("types");

// The texts this component writes.
const QString damagedText = QStringLiteral("Dateiindex beschädigt, wird neu aufgebaut: ");
const QString checkFailedText = QStringLiteral("Dateiindex-Prüfung: %1");
const QString unwritableText = QStringLiteral("Dateiindex kann nicht geschrieben werden (%1): %2");
const QString buildingText = QStringLiteral("Dateiindex wird aufgebaut …");
const QString buildingCountText = QStringLiteral("Dateiindex wird aufgebaut … %1 Einträge");
const QString builtText = QStringLiteral("Dateiindex aufgebaut: %1 Einträge in %2 s");
const QString readingTextsText = QStringLiteral("Dateiinhalte werden gelesen … noch %1 Dateien");
const QString textsReadText = QStringLiteral("Dateiinhalte gelesen");
const QString noTypeDataText =
    QStringLiteral("Keine MIME-Typdaten gefunden (XDG_DATA_DIRS: %1): Dateiarten bleiben "
                   "unbekannt, bis die MIME-Datenbank erreichbar ist");

const QString watchShortageLogText = QStringLiteral(
    "Dateiindex: keine inotify-Beobachtungen mehr frei (fs.inotify.max_user_watches = %1): %2 von %3 "
    "Ordnern werden beobachtet, Änderungen in den übrigen erscheinen erst nach bis zu %4 s. Abhilfe: den "
    "Wert erhöhen, z. B. „sudo sysctl fs.inotify.max_user_watches=%5“ (dauerhaft in /etc/sysctl.d/)");
const QString watchShortageLineText =
    QStringLiteral("inotify erschöpft: %1 von %2 Ordnern beobachtet (fs.inotify.max_user_watches = %3 erhöhen)");

const QString elsewhereText =
    QStringLiteral("Dateiindex: %1 ist nicht beschreibbar (%2) — der Index wird für diesen Lauf in %3 aufgebaut");

std::atomic<bool> noTypeDataLogged{false};
std::atomic<bool> elsewhereLogged{false};

std::mutex watchShortageLock;
QString watchShortageLine;

QString xdgFolder(const char* variable, const QString& belowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(AppPaths::home() + QLatin1Char('/') + belowHome);
}

std::vector<std::string> encoded(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& path : paths)
        out.push_back(QFile::encodeName(path).toStdString());
    return out;
}

void lowerThreadPriority() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 10);
    // Best-effort I/O class at its lowest level: the crawl yields the disk to whatever the user does.
    constexpr int whoProcess = 1, classBestEffort = 2, classShift = 13;
    ::syscall(SYS_ioprio_set, whoProcess, static_cast<int>(tid), (classBestEffort << classShift) | 7);
}

int openLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

std::uint64_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

std::mutex sharedLock;
std::shared_ptr<FileIndex> sharedIndex;
std::atomic<bool> sharedWatching{true};
bool sharedClosed = false; // under sharedLock

// How long the application's end waits for the queries still under way; once told to stop they end in
// moments.
constexpr int queryDrainMilliseconds = 30000;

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

QString FileIndex::watchShortage() {
    std::lock_guard guard(watchShortageLock);
    return watchShortageLine;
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

FileIndex::FileIndex(Options options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = Clock::system();
}

FileIndex::~FileIndex() {
    stopping_ = true;
    markReady();
    if (watcher_) watcher_->stop();
    // What is queued runs (quickly, as stopping) and may queue more through writer_, which stays in place
    // until the thread has ended.
    if (writer_) writer_->finish();
    writer_.reset();
    watcher_.reset();
    // Beside the keeper the snapshot is the keeper's: a one-shot rewriting it on its way out would only
    // cost the disk (and the keeper) what it read.
    if (crawler_ && !readOnly_ && snapshotBehind()) writeSnapshot(false);
    crawler_.reset();
    closeSession();
    if (keeperFd_ >= 0) ::close(keeperFd_);
    if (writerLockFd_ >= 0) ::close(writerLockFd_);
}

bool FileIndex::isReady() {
    std::lock_guard guard(readyLock_);
    return ready_;
}

void FileIndex::start() {
    const QString folder = QFileInfo(options_.databasePath).absolutePath();
    AppPaths::ensurePrivateFolder(folder);
    if (!openStores() && !openElsewhere()) {
        Log::write(error_);
        markReady();
        return;
    }
    writerLockFd_ = openLockFile(options_.databasePath + QStringLiteral(".lock"));
    openSession();

    const std::uint64_t generation = storedGeneration(*writerStore_);
    // The generation is compared before anything is built from the file: a snapshot that neither matches
    // the database nor leads to it through its delta is not read at all.
    const std::optional<std::uint64_t> snapshotAt = NameTableSnapshot::generation(snapshotPath());
    if (snapshotAt && (*snapshotAt == generation || NameTableSnapshot::deltaBytes(deltaPath()) > 0)) {
        const std::optional<std::uint64_t> loadedAt = NameTableSnapshot::load(table_, snapshotPath());
        if (loadedAt && (*loadedAt == generation ||
                         NameTableSnapshot::applyDelta(table_, deltaPath(), *loadedAt, generation)))
            deltaReaches_ = generation;
    }
    if (deltaReaches_ != generation) loadFromStore(table_);
    knownGeneration_ = generation;
    refreshRoots();

    makeCrawler();
    writer_ = std::make_unique<SerialQueue>(QStringLiteral("de.korlumenwerk.Tastlin.index"));
    writer_->async(lowerThreadPriority);
    if (options_.watch) makeWatcher();

    const bool built = writerStore_->meta(builtKey).has_value();
    const std::optional<QString> checked = writerStore_->meta(checkedKey);
    lastCheck_ = checked ? checked->toDouble() : 0;
    if (!built) {
        building_ = true;
        buildStartedAt_ = options_.clock->monotonic();
    } else if (othersKeepFresh() && !rootsChanged()) {
        // A running Tastlin watches every folder: what is stored is current.
        markReady();
        // A one-shot beside it only reads. Catching up would hold the writer lock (and the keeper's
        // writes) while it reads the whole database, and its texts are the keeper's to read.
        if (!options_.watch) {
            readOnly_ = true;
            textsRead(true);
        }
    }
    // From here on the writer store belongs to the writer thread: its statements are shared, and one used
    // from two threads at once answers for the other or frees its memory twice.
    if (!readOnly_) enqueue([this] { prepare(); });
    if (uncleanEnd_ || (built && options_.clock->now() - lastCheck_ >= checkInterval)) {
        // A process that lives on checks; a one-shot command line leaves the check (and the mark) to it.
        if (options_.watch)
            queueCheck();
        else
            checkPending_ = true;
    }
}

void FileIndex::openSession() {
    sessionFd_ = openLockFile(options_.databasePath + QStringLiteral(".session"));
    if (sessionFd_ < 0) return;
    // Every process holds the file shared while it has the index open. One that finds itself alone reads
    // the mark the last one left: "1" means that one never reached its end (a crash, a kill, a power cut).
    if (::flock(sessionFd_, LOCK_EX | LOCK_NB) == 0) {
        char mark = '0';
        uncleanEnd_ = ::pread(sessionFd_, &mark, 1, 0) == 1 && mark == '1';
        [[maybe_unused]] const ssize_t written = ::pwrite(sessionFd_, "1", 1, 0);
    }
    ::flock(sessionFd_, LOCK_SH);
}

void FileIndex::closeSession() {
    if (sessionFd_ < 0) return;
    // The last process out marks a clean end, unless a check it owed is still open.
    if (!checkPending_ && ::flock(sessionFd_, LOCK_EX | LOCK_NB) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(sessionFd_, "0", 1, 0);
    }
    ::close(sessionFd_);
    sessionFd_ = -1;
}

void FileIndex::queueCheck() {
    if (!writer_ || stopping_ || checkPending_.exchange(true)) return;
    // Damaged pages in the middle of the file go unnoticed until a statement happens to read them: the
    // whole file is checked off the main thread, and a failed check sets it aside like any other damage.
    enqueue([this] {
        if (stopping_ || !writerStore_) return;
        const std::optional<QString> complaint = writerStore_->quickCheck(stopping_);
        if (!complaint) return; // stopped: the next process checks
        if (!complaint->isEmpty()) {
            Log::write(checkFailedText.arg(*complaint));
            checkPending_ = false;
            afterJob();
            return;
        }
        lastCheck_ = options_.clock->now();
        checkPending_ = false;
        if (!lockWriter()) return;
        writerStore_->setMeta(checkedKey, QString::number(lastCheck_, 'f', 0));
        unlockWriter();
        afterJob();
    });
}

bool FileIndex::openElsewhere() {
    // The cache folder cannot take the index (read-only, or not a folder): this run builds it in the
    // private runtime folder instead, where a later run in the same session finds it again.
    // Only for the cache folder: an index placed elsewhere on purpose stays where it was put.
    const QString wanted = QFileInfo(options_.databasePath).absolutePath();
    if (wanted != QDir::cleanPath(AppPaths::cacheHome() + QStringLiteral("/Tastlin"))) return false;
    const QString fallback = AppPaths::tempFolder();
    if (fallback.isEmpty() || QDir::cleanPath(fallback) == wanted) return false;
    const QString problem = error_;
    options_.databasePath = fallback + QStringLiteral("/index.sqlite");
    options_.excluded << fallback;
    if (!openStores()) return false;
    error_.clear();
    if (!elsewhereLogged.exchange(true)) Log::write(elsewhereText.arg(wanted, problem, fallback));
    return true;
}

bool FileIndex::openStores() {
    const QString path = options_.databasePath;
    QString problem;
    bool damaged = false;
    writerStore_ = FileIndexStore::open(path, &problem, &damaged);
    if (!writerStore_ && damaged) {
        // The index is a cache: a damaged one is set aside and built anew rather than left unusable.
        Log::write(damagedText + problem);
        QFile::remove(path + QStringLiteral(".defekt"));
        QFile::rename(path, path + QStringLiteral(".defekt"));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile::remove(snapshotPath());
        QFile::remove(deltaPath());
        writerStore_ = FileIndexStore::open(path, &problem);
    }
    if (writerStore_) readerStore_ = FileIndexStore::open(path, &problem);
    if (!writerStore_ || !readerStore_) {
        error_ = problem;
        readerStore_.reset();
        writerStore_.reset();
        return false;
    }
    if (options_.maxDatabasePages > 0) writerStore_->setMaxPages(options_.maxDatabasePages);
    if (!writerStore_->meta(generationKey)) {
        // A new database starts at a random generation, so a snapshot left from an earlier one (removed by
        // hand, say) never passes for its own.
        const quint64 first = QRandomGenerator::system()->generate64() >> 16;
        writerStore_->setMeta(generationKey, QString::number(first));
    }
    databaseInode_ = inodeOf(path);
    return true;
}

void FileIndex::makeCrawler() {
    FileIndexCrawler::Settings settings;
    settings.roots = encoded(options_.roots);
    settings.excluded = encoded(options_.excluded);
    settings.extractPdfText = options_.extractPdfText;
    crawler_ = std::make_unique<FileIndexCrawler>(*writerStore_, table_, std::move(settings), stopping_);
    crawler_->progress = [this](std::size_t) { reportProgress(itemCount(), false); };
    if (watcher_) {
        crawler_->watchFolder = [this](std::uint32_t id, const std::string& folder) {
            watcher_->watch(id, folder);
        };
        crawler_->unwatchFolder = [this](std::uint32_t id) { watcher_->unwatch(id); };
    }
}

void FileIndex::makeWatcher() {
    FileIndexWatcher::Callbacks callbacks;
    callbacks.changed = [this](std::vector<std::uint32_t> ids) { queueRescan(std::move(ids)); };
    callbacks.overflowed = [this] { queueRefresh(); };
    callbacks.tick = [this] { tick(); };
    watcher_ = std::make_unique<FileIndexWatcher>(std::move(callbacks));
    watcher_->setLimit(options_.maxWatches);
    crawler_->watchFolder = [this](std::uint32_t id, const std::string& folder) {
        watcher_->watch(id, folder);
    };
    crawler_->unwatchFolder = [this](std::uint32_t id) { watcher_->unwatch(id); };
}

void FileIndex::tick() {
    if (stopping_ || building_ || refreshQueued_ || recoveryQueued_) return;
    const double now = options_.clock->now();
    if (now - lastForeignCheck_ >= 5 && pendingJobs_ == 0) {
        lastForeignCheck_ = now;
        std::uint64_t stored = 0;
        {
            std::lock_guard guard(readerLock_);
            if (readerStore_) stored = storedGeneration(*readerStore_);
        }
        if (stored != knownGeneration_)
            enqueue([this] {
                if (!stopping_ && lockWriter()) {
                    catchUp();
                    unlockWriter();
                }
                afterJob();
            });
    }
    if (now - lastCheck_ >= checkInterval) queueCheck();
    // Searches have rested: what their answers took from the heap goes back to the system (a broad
    // search's paths are many small blocks that the heap would otherwise keep).
    const double lastQuery = lastQueryAt_;
    if (lastQuery > 0 && options_.clock->monotonic() - lastQuery >= searchQuietSpell) {
        lastQueryAt_ = 0;
        ::malloc_trim(0);
    }
    // Changes have rested: the private copy of the table gives way to a new snapshot, mapped.
    const double since = options_.clock->monotonic() - lastChangeAt_;
    if (lastChangeAt_ > 0 && since >= snapshotQuietSpell && pendingJobs_ == 0 && !snapshotQueued_.exchange(true))
        enqueue([this] {
            snapshotQueued_ = false;
            if (stopping_ || building_) return;
            // A small delta is left as it is for a while: rewriting the whole snapshot after every few
            // changes would churn the disk for little.
            const bool due = options_.clock->monotonic() - savedAt_ >= snapshotInterval &&
                             NameTableSnapshot::deltaHoldsRecords(deltaPath());
            if (snapshotBehind() || !table_.isMapped() || due) writeSnapshot(true);
            lastChangeAt_ = 0;
        });
    if (watcher_->exhausted() && now - lastDegradedSync_ >= degradedRescanInterval) {
        lastDegradedSync_ = now;
        queueRefresh();
    }
}

bool FileIndex::lockWriter() {
    if (writerLockFd_ < 0) return !stopping_;
    // Polled rather than blocking, so that a process waiting for another one's build can still stop.
    while (::flock(writerLockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (stopping_) return false;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        ::usleep(20000);
    }
    return true;
}

void FileIndex::unlockWriter() {
    if (writerLockFd_ >= 0) ::flock(writerLockFd_, LOCK_UN);
}

bool FileIndex::othersKeepFresh() {
    if (keeping_) return true;
    const int fd = openLockFile(options_.databasePath + QStringLiteral(".keeper"));
    if (fd < 0) return false;
    // A keeper holds the file shared while it watches every folder; an exclusive try fails then.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void FileIndex::prepare() {
    if (!beginWrite()) return;
    const bool built = writerStore_->meta(builtKey).has_value();
    const bool empty = itemCount() == 0;
    const QString typeData = ContentTypes::typeDataSignature();
    if (typeData.isEmpty() && !noTypeDataLogged.exchange(true))
        Log::write(noTypeDataText.arg(qEnvironmentVariable("XDG_DATA_DIRS")));
    // A first build types its entries with the data there is now; an index typed with other data (none
    // at all, say) is typed again.
    if (!built && empty) writerStore_->setMeta(typesKey, typeData);
    if (!built) {
        build(empty);
    } else if (!isReady()) {
        refreshNow();
    }
    if (!stopping_ && writerStore_->meta(typesKey).value_or(QString()) != typeData &&
        !writerStore_->writeFailed()) {
        crawler_->retype();
        writerStore_->setMeta(typesKey, typeData);
    }
    if (!endWrite() || stopping_) return;
    settle();
    building_ = false;
    // Queries answer before the snapshot is written: writing it takes longer than answering. Written only
    // when its delta does not carry the changes.
    markReady();
    saveSnapshot(true);
    if (watcher_) keepFresh();
    queueTexts();
}

void FileIndex::build(bool fromNothing) {
    building_ = true;
    buildStartedAt_ = options_.clock->monotonic();
    reportProgress(itemCount(), false);
    writerStore_->setBulkLoading(true);
    // A build cut short left folders that were found but never read: reading them (and whatever changed
    // since) resumes it, without walking the part that is stored.
    if (fromNothing || rootsChanged())
        crawler_->sync();
    else
        crawler_->rescan(crawler_->outOfDateFolders());
    writerStore_->setBulkLoading(false);
    if (stopping_ || writerStore_->writeFailed() || writerStore_->damaged()) return;
    // The table is not shrunk here: a process that lives on maps the snapshot written next in its place,
    // and a command line ends after its answer, so copying it to its final size would only raise the
    // peak (old and new arrays side by side) for nothing kept.
    // The build's batches are freed by now; give the memory back instead of keeping it as heap.
    writerStore_->releaseMemory();
    ::malloc_trim(0);
    writerStore_->setMeta(builtKey, QStringLiteral("1"));
    if (fromNothing) {
        lastCheck_ = options_.clock->now();
        writerStore_->setMeta(checkedKey, QString::number(lastCheck_, 'f', 0));
    }
    if (writerStore_->writeFailed()) return;
    refreshRoots();
    reportProgress(itemCount(), true);
}

void FileIndex::refreshNow() {
    if (rootsChanged()) {
        crawler_->sync();
    } else {
        const std::vector<std::uint32_t> changed = crawler_->outOfDateFolders();
        if (!changed.empty()) crawler_->rescan(changed);
    }
    refreshRoots();
}

void FileIndex::keepFresh() {
    // Every folder gets its watch, then one more refresh covers what changed before the watches stood.
    const auto folders = crawler_->enteredFolders();
    for (const auto& [id, path] : folders) {
        if (stopping_) return;
        watcher_->watch(id, path);
    }
    if (watcher_->exhausted()) reportWatchShortage(folders.size());
    if (!beginWrite()) return;
    refreshNow();
    if (!endWrite()) return;
    afterWrite(false);
    if (!watcher_->exhausted() && keeperFd_ < 0) {
        keeperFd_ = openLockFile(options_.databasePath + QStringLiteral(".keeper"));
        keeping_ = keeperFd_ >= 0 && ::flock(keeperFd_, LOCK_SH) == 0;
    }
}

void FileIndex::reportWatchShortage(std::size_t folders) {
    const std::size_t watched = watcher_->watchCount();
    const std::size_t limit = watcher_->limit();
    const QLocale german(QLocale::German);
    const auto number = [&](std::size_t n) { return german.toString(static_cast<qulonglong>(n)); };
    {
        std::lock_guard guard(watchShortageLock);
        if (!watchShortageLine.isEmpty()) return; // said once per process
        watchShortageLine = watchShortageLineText.arg(number(watched), number(folders),
                                                      limit ? number(limit) : QStringLiteral("?"));
    }
    // A suggestion with room to grow: at least twice the folders, and never below the common 524288.
    const std::size_t suggested = std::max<std::size_t>(524288, 2 * folders);
    Log::write(watchShortageLogText.arg(limit ? QString::number(limit) : QStringLiteral("?"), number(watched),
                                        number(folders), QString::number(degradedRescanInterval, 'f', 0),
                                        QString::number(suggested)));
}

bool FileIndex::afterJob() {
    if (!writerStore_) return false;
    const bool damaged = writerStore_->damaged() || [this] {
        std::lock_guard guard(readerLock_);
        return readerStore_ && readerStore_->damaged();
    }();
    if (damaged) {
        recover();
        return false;
    }
    const QString failure = writerStore_->takeWriteFailure();
    if (!failure.isEmpty()) {
        if (!writeFailureLogged_) {
            writeFailureLogged_ = true;
            Log::write(unwritableText.arg(QFileInfo(options_.databasePath).absolutePath(), failure));
        }
        // What is there answers; a later process tries again.
        building_ = false;
        markReady();
        textsRead(true);
        return false;
    }
    return true;
}

void FileIndex::recover() {
    // A statement met a damaged page: the file is set aside and the index built anew, as for a damaged
    // header at opening. Queries wait for the new build.
    setUnready();
    const QString path = options_.databasePath;
    Log::write(damagedText + path);
    if (watcher_) {
        watcher_->stop();
        watcher_.reset();
    }
    if (keeperFd_ >= 0) {
        ::close(keeperFd_);
        keeperFd_ = -1;
        keeping_ = false;
    }
    const bool locked = lockWriter();
    crawler_.reset();
    {
        std::lock_guard guard(readerLock_);
        readerStore_.reset();
    }
    writerStore_.reset();
    // Another process may have replaced the file already; then its new database is used as it is.
    if (inodeOf(path) == databaseInode_) {
        QFile::remove(path + QStringLiteral(".defekt"));
        QFile::rename(path, path + QStringLiteral(".defekt"));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile::remove(snapshotPath());
        QFile::remove(deltaPath());
    }
    table_.clear();
    deltaReaches_.reset();
    {
        std::lock_guard guard(readerLock_);
        if (!openStores()) {
            Log::write(error_);
            if (locked) unlockWriter();
            markReady();
            return;
        }
    }
    knownGeneration_ = storedGeneration(*writerStore_);
    makeCrawler();
    if (options_.watch) makeWatcher();
    if (locked) unlockWriter();
    recoveryQueued_ = false;
    building_ = true;
    prepare();
}

void FileIndex::setUnready() {
    std::lock_guard guard(readyLock_);
    ready_ = false;
}

QString FileIndex::snapshotPath() const {
    return options_.databasePath + QStringLiteral(".names");
}

QString FileIndex::deltaPath() const {
    return options_.databasePath + QStringLiteral(".names.delta");
}

bool FileIndex::beginWrite() {
    if (stopping_ || !lockWriter()) return false;
    catchUp();
    crawler_->expectGeneration(knownGeneration_);
    // A first build is not journaled: the snapshot written after it carries all of it.
    if (writerStore_->meta(builtKey).has_value()) beginChanges();
    return true;
}

bool FileIndex::endWrite() {
    recordChanges();
    unlockWriter();
    return afterJob();
}

void FileIndex::beginChanges() {
    changesFrom_ = knownGeneration_.load();
    table_.setJournaling(true);
}

void FileIndex::recordChanges() {
    if (!changesFrom_) return;
    const std::uint64_t from = *changesFrom_;
    changesFrom_.reset();
    const std::optional<std::vector<NameTable::Change>> journal = table_.takeJournal();
    table_.setJournaling(false);
    const std::uint64_t to = crawler_->generation();
    if (to == from) return;
    lastChangeAt_ = options_.clock->monotonic();
    // Appended while the writer lock is held, so the records follow the generations in order. Without a
    // record the chain ends here, and the next snapshot written mends it.
    const bool recorded = journal && !crawler_->sawForeignChanges() && !writerStore_->writeFailed() &&
                          NameTableSnapshot::appendDelta(deltaPath(), from, to, *journal);
    if (recorded && deltaReaches_ == from)
        deltaReaches_ = to;
    else
        deltaReaches_.reset();
}

bool FileIndex::snapshotBehind() const {
    if (deltaReaches_ != knownGeneration_.load()) return true;
    const std::size_t delta = NameTableSnapshot::deltaBytes(deltaPath());
    return delta > std::max(deltaFloor, NameTableSnapshot::deltaBytes(snapshotPath()) / deltaShare);
}

void FileIndex::writeSnapshot(bool mapAfter) {
    const std::uint64_t generation = knownGeneration_;
    savedAt_ = options_.clock->monotonic();
    if (!NameTableSnapshot::save(table_, snapshotPath(), generation)) return;
    // The delta begins anew for this snapshot, keeping what another writer recorded after it; under the
    // writer lock, so that no record is added to the file being replaced meanwhile.
    const bool locked = lockWriter();
    NameTableSnapshot::startDelta(deltaPath(), generation, table_.snapshotChecksum());
    if (locked) unlockWriter();
    deltaReaches_ = generation;
    if (!mapAfter) return;
    // The table in memory gives way to the snapshot just written, mapped as a later start would map it:
    // its pages are shared with the page cache instead of held by this process.
    const std::optional<std::uint64_t> mapped = NameTableSnapshot::load(table_, snapshotPath());
    if (mapped != generation) {
        // Another process replaced the file meanwhile, or it was refused: the database is read again.
        const bool relocked = lockWriter();
        reloadFromStore();
        if (relocked) unlockWriter();
    }
    ::malloc_trim(0);
}

void FileIndex::reloadDamagedTable() {
    if (!writer_ || stopping_ || reloadQueued_.exchange(true)) return;
    enqueue([this] {
        reloadQueued_ = false;
        if (stopping_ || !table_.mappingFaulted() || !lockWriter()) return;
        reloadFromStore();
        unlockWriter();
        readyChanged_.notify_all(); // a query waits for it
    });
}

bool FileIndex::waitForReloadedTable(const std::atomic<bool>& cancelled) {
    if (!writer_) return false;
    reloadDamagedTable();
    // The reload runs on the writer, behind what is queued before it; a query that is cancelled or an
    // index that stops gives up waiting. Only the writer's stop ends a reload without one.
    while (table_.mappingFaulted()) {
        if (cancelled || stopping_) return false;
        std::unique_lock guard(readyLock_);
        readyChanged_.wait_for(guard, std::chrono::milliseconds(50));
    }
    return true;
}

std::uint64_t FileIndex::storedGeneration(FileIndexStore& store) {
    return store.meta(generationKey).value_or(QString()).toULongLong();
}

void FileIndex::loadFromStore(NameTable& table) {
    table.clear();
    std::vector<NameTable::Change> batch;
    batch.reserve(65536);
    writerStore_->forEachItem([&](const FileIndexStore::Item& item) {
        NameTable::Change change;
        change.entry.id = item.id;
        change.entry.parent = item.parent;
        change.entry.name = item.name;
        change.entry.folded =
            NameFolding::foldUtf8(item.parent == 0 ? item.name.substr(item.name.rfind('/') + 1) : item.name);
        change.entry.mtime = item.mtime;
        change.entry.tree = item.tree;
        batch.push_back(std::move(change));
        if (batch.size() == 65536) {
            table.apply(batch);
            batch.clear();
        }
    });
    table.apply(batch);
    table.shrink();
}

void FileIndex::catchUp() {
    // Another process (a command line next to the running program) wrote to the store: read it anew,
    // aside, and swap it in, so queries never see a half-loaded table.
    if (storedGeneration(*writerStore_) == knownGeneration_ && !crawler_->sawForeignChanges()) return;
    reloadFromStore();
}

void FileIndex::reloadFromStore() {
    // The generation is read before the items: a commit in between leaves the table newer than its label,
    // which the next comparison catches up, never older than it, which nothing would.
    const std::uint64_t stored = storedGeneration(*writerStore_);
    NameTable fresh;
    loadFromStore(fresh);
    table_.swap(fresh);
    knownGeneration_ = stored;
    crawler_->clearForeignChanges();
    // Read from the database into memory of its own: a process that lives on maps a new snapshot soon.
    deltaReaches_.reset();
    refreshRoots();
    lastChangeAt_ = options_.clock->monotonic();
}

void FileIndex::afterWrite(bool saveNow) {
    settle();
    saveSnapshot(saveNow);
}

void FileIndex::settle() {
    if (crawler_->generation() != knownGeneration_) knownGeneration_ = crawler_->generation();
    if (crawler_->sawForeignChanges() && lockWriter()) {
        catchUp();
        unlockWriter();
    }
}

void FileIndex::saveSnapshot(bool saveNow) {
    const double now = options_.clock->monotonic();
    // Written whenever it is missing, refused or behind without a delta that leads on: a start without
    // it reads every item from SQLite.
    if (snapshotBehind() && (saveNow || now - savedAt_ >= snapshotInterval)) writeSnapshot(options_.watch);
}

void FileIndex::markReady() {
    {
        std::lock_guard guard(readyLock_);
        ready_ = true;
    }
    readyChanged_.notify_all();
}

void FileIndex::refreshRoots() {
    std::vector<std::pair<std::uint32_t, std::string>> roots;
    const NameTable::View view = table_.view();
    for (const NameTable::Row& row : view.rows())
        if (row.alive && row.parent == 0) roots.emplace_back(row.idValue(), std::string(view.name(row)));
    std::lock_guard guard(rootsLock_);
    roots_ = std::move(roots);
}

bool FileIndex::rootsChanged() {
    // The roots that exist as folders against the roots stored; a root that does not exist (yet) is
    // not indexed and changes nothing.
    std::vector<std::string> wanted;
    for (const std::string& root : encoded(options_.roots)) {
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) wanted.push_back(root);
    }
    std::vector<std::string> stored;
    {
        std::lock_guard guard(rootsLock_);
        for (const auto& [id, path] : roots_)
            stored.push_back(path);
    }
    std::sort(wanted.begin(), wanted.end());
    std::sort(stored.begin(), stored.end());
    return wanted != stored;
}

void FileIndex::queueRefresh() {
    if (!writer_ || stopping_ || refreshQueued_.exchange(true)) return;
    enqueue([this] {
        refreshQueued_ = false;
        if (!beginWrite()) return;
        refreshNow();
        if (!endWrite()) return;
        afterWrite(true);
        queueTexts();
    });
}

void FileIndex::queueRescan(std::vector<std::uint32_t> folderIds) {
    if (!writer_ || stopping_) return;
    enqueue([this, ids = std::move(folderIds)] {
        if (!beginWrite()) return;
        crawler_->rescan(ids);
        if (!endWrite()) return;
        afterWrite(false);
        queueTexts();
    });
}

void FileIndex::queueTexts() {
    if (!writer_ || stopping_) return;
    textsDone_ = false;
    if (textsQueued_.exchange(true)) return;
    enqueue([this] {
        textsQueued_ = false;
        if (stopping_ || !lockWriter()) return textsRead(true);
        const bool more = crawler_->indexTexts(textBatch);
        const std::int64_t left = more && textWaiters_ > 0 ? writerStore_->textsDueCount() : 0;
        unlockWriter();
        if (!afterJob()) return textsRead(true);
        if (more) {
            reportTextProgress(left, false);
            queueTexts();
        } else {
            textsRead(false);
            // Idle from here on: the pages and heap the writing used go back to the system.
            writerStore_->releaseMemory();
            ::malloc_trim(0);
        }
    });
}

void FileIndex::textsRead(bool givenUp) {
    if (!givenUp) reportTextProgress(0, true);
    {
        std::lock_guard guard(readyLock_);
        textsDone_ = true;
    }
    readyChanged_.notify_all();
}

void FileIndex::reportTextProgress(std::int64_t left, bool done) {
    // Only while a query waits for the texts, and as the build's progress: counting on a terminal, a line
    // every few seconds elsewhere.
    if (!options_.reportProgress || (!done && textWaiters_ == 0) || (done && !textProgressShownAt_)) return;
    const bool terminal = ::isatty(STDERR_FILENO);
    const double now = options_.clock->monotonic();
    QString line;
    if (done) {
        line = (terminal ? QStringLiteral("\r") : QString()) + textsReadText + QLatin1Char('\n');
    } else {
        if (textProgressShownAt_ && now - *textProgressShownAt_ < (terminal ? 0.25 : 5)) return;
        const QString count = QLocale(QLocale::German).toString(static_cast<qlonglong>(left));
        line = (terminal ? QStringLiteral("\r") : QString()) + readingTextsText.arg(count) +
               (terminal ? QString() : QStringLiteral("\n"));
    }
    textProgressShownAt_ = done ? std::nullopt : std::optional<double>(now);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void FileIndex::enqueue(std::function<void()> job) {
    ++pendingJobs_;
    writer_->async([this, job = std::move(job)] {
        job();
        --pendingJobs_;
    });
}

void FileIndex::refresh() {
    queueRefresh();
}

bool FileIndex::takeInChanges(double seconds) {
    if (!watcher_ || !writer_ || stopping_) return true;
    // The watches' rescans are queued now instead of after their quiet spell; a job behind them tells
    // when they are written.
    watcher_->flush();
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    enqueue([written] { written->set_value(); });
    return done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}

void FileIndex::waitUntilIdle() {
    if (!writer_) return;
    // Jobs queue further jobs (a crawl queues text extraction), so one barrier is not enough.
    do {
        writer_->sync();
    } while (!stopping_ && pendingJobs_ > 0);
}

std::size_t FileIndex::itemCount() const {
    return table_.view().aliveCount();
}

std::size_t FileIndex::watchCount() const {
    return watcher_ ? watcher_->watchCount() : 0;
}

void FileIndex::reportProgress(std::size_t entries, bool done) {
    if (!building_ || !options_.reportProgress) return;
    // On a terminal one line counts up; elsewhere (a log, a pipe) the start, a count every few seconds and
    // the end.
    const bool terminal = ::isatty(STDERR_FILENO);
    const double now = options_.clock->monotonic();
    const QString count = QLocale(QLocale::German).toString(static_cast<qulonglong>(entries));
    QString line;
    if (done) {
        line = (terminal ? QStringLiteral("\r") : QString()) +
               builtText.arg(count, QString::number(now - buildStartedAt_, 'f', 1)) + QLatin1Char('\n');
    } else if (terminal) {
        if (progressShownAt_ && now - *progressShownAt_ < 0.25) return;
        line = QLatin1Char('\r') + buildingCountText.arg(count);
    } else if (!progressShownAt_) {
        line = buildingText + QLatin1Char('\n');
    } else {
        // A log gets a line every few seconds, not one per batch.
        if (now - *progressShownAt_ < 5) return;
        line = buildingCountText.arg(count) + QLatin1Char('\n');
    }
    progressShownAt_ = now;
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

std::optional<QStringList> FileIndex::query(const Predicate& predicate, const QStringList& scopes,
                                            const std::atomic<bool>& cancelled) {
    std::optional<PathList> found = queryList(predicate, scopes, cancelled);
    if (!found) return std::nullopt;
    return found->toStringList();
}

std::optional<PathList> FileIndex::queryList(const Predicate& predicate, const QStringList& scopes,
                                             const std::atomic<bool>& cancelled) {
    if (!error_.isEmpty()) return PathList();
    {
        std::unique_lock guard(readyLock_);
        while (!ready_) {
            if (cancelled || stopping_) return std::nullopt;
            readyChanged_.wait_for(guard, std::chrono::milliseconds(50));
        }
    }
    if (mentionsContent(predicate) && !waitForTexts(cancelled)) return std::nullopt;
    FileIndexQuery::Sources sources;
    {
        std::lock_guard guard(rootsLock_);
        sources.roots = roots_;
    }
    sources.matchText = [this](const QString& expression) {
        std::lock_guard guard(readerLock_);
        if (!readerStore_) return std::vector<std::uint32_t>{};
        std::vector<std::uint32_t> ids = readerStore_->matchText(expression);
        if (readerStore_->damaged() && writer_ && !recoveryQueued_.exchange(true))
            enqueue([this] { afterJob(); });
        return ids;
    };
    sources.folderId = [this,
                        roots = sources.roots](const std::string& path) -> std::optional<std::uint32_t> {
        for (const auto& [rootId, rootPath] : roots) {
            if (path.size() <= rootPath.size() || path.compare(0, rootPath.size(), rootPath) != 0 ||
                path[rootPath.size()] != '/')
                continue;
            std::uint32_t at = rootId;
            std::lock_guard guard(readerLock_);
            if (!readerStore_) return std::nullopt;
            size_t start = rootPath.size() + 1;
            while (start <= path.size()) {
                size_t slash = path.find('/', start);
                if (slash == std::string::npos) slash = path.size();
                const auto child = readerStore_->childNamed(at, path.substr(start, slash - start));
                if (!child) return std::nullopt;
                at = *child;
                start = slash + 1;
            }
            return at;
        }
        return std::nullopt;
    };
    std::optional<PathList> found = FileIndexQuery::run(table_, predicate, scopes, sources, cancelled);
    // Past a cut in the mapped snapshot the pages read as zeros, so this run may have missed rows: the
    // search that met the cut is asked again once the table has been read anew from the database.
    if (table_.mappingFaulted() && waitForReloadedTable(cancelled))
        found = FileIndexQuery::run(table_, predicate, scopes, sources, cancelled);
    if (table_.mappingFaulted()) reloadDamagedTable();
    lastQueryAt_ = options_.clock->monotonic();
    return found;
}

bool FileIndex::mentionsContent(const Predicate& predicate) {
    if (predicate.kind == Predicate::Kind::contentLike) return true;
    return std::any_of(predicate.children.begin(), predicate.children.end(),
                       [](const Predicate& child) { return mentionsContent(child); });
}

bool FileIndex::waitForTexts(const std::atomic<bool>& cancelled) {
    // As a name query waits for the first build, a content query waits for the texts still to be read
    // (a fresh index has read none), but not for ever: after the limit it answers with what is there.
    if (textsDone_) return true;
    ++textWaiters_;
    const double deadline = options_.clock->monotonic() + textWaitLimit;
    bool answered = true;
    {
        std::unique_lock guard(readyLock_);
        while (!textsDone_ && !stopping_ && options_.clock->monotonic() < deadline) {
            if (cancelled) {
                answered = false;
                break;
            }
            readyChanged_.wait_for(guard, std::chrono::milliseconds(50));
        }
    }
    --textWaiters_;
    return answered;
}
