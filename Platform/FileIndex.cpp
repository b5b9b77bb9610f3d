#include "Platform/FileIndex.h"

#include "Platform/AppPaths.h"
#include "Platform/ContentTypes.h"
#include "Platform/FileIndexCrawler.h"
#include "Platform/FileIndexQuery.h"
#include "Platform/FileIndexStore.h"
#include "Platform/FileIndexWatcher.h"
#include "Platform/Log.h"
#include "Platform/NameFolding.h"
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

// A changed name table is written out at most this often (and after every build and refresh and at exit).
constexpr double snapshotInterval = 300;

const QString builtKey = QStringLiteral("built");
const QString generationKey = QStringLiteral("generation");
const QString typesKey = QStringLiteral("types");

// The texts this component writes.
const QString damagedText = QStringLiteral("Dateiindex beschädigt, wird neu aufgebaut: ");
const QString unwritableText = QStringLiteral("Dateiindex kann nicht geschrieben werden (%1): %2");
const QString buildingText = QStringLiteral("Dateiindex wird aufgebaut …");
const QString buildingCountText = QStringLiteral("Dateiindex wird aufgebaut … %1 Einträge");
const QString builtText = QStringLiteral("Dateiindex aufgebaut: %1 Einträge in %2 s");
const QString noTypeDataText =
    QStringLiteral("Keine MIME-Typdaten gefunden (XDG_DATA_DIRS: %1): Dateiarten bleiben "
                   "unbekannt, bis die MIME-Datenbank erreichbar ist");

std::atomic<bool> noTypeDataLogged{false};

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

void releaseShared() {
    std::shared_ptr<FileIndex> gone;
    {
        std::lock_guard guard(sharedLock);
        sharedClosed = true;
        gone = std::move(sharedIndex);
    }
}

} // namespace

QStringList FileIndex::defaultRoots() {
    QStringList roots;
    const auto add = [&](const QString& path) {
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) return;
        const QString clean = QDir::cleanPath(path);
        if (!roots.contains(clean)) roots << clean;
    };
    const QString configured = qEnvironmentVariable("TASTLIN_INDEX_ROOTS");
    if (!configured.isEmpty()) {
        for (const QString& path : configured.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            add(path);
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
    if (sharedClosed || QCoreApplication::closingDown()) return nullptr;
    if (!sharedIndex) {
        Options options = defaultOptions();
        options.watch = sharedWatching;
        sharedIndex = open(std::move(options));
        // Stopped while the application object still exists, so no thread outlives Qt.
        if (QCoreApplication::instance()) qAddPostRoutine(releaseShared);
    }
    return sharedIndex;
}

void FileIndex::closeShared() {
    releaseShared();
}

void FileIndex::reopenSharedForTesting() {
    std::lock_guard guard(sharedLock);
    sharedClosed = false;
}

void FileIndex::setSharedWatching(bool watch) {
    sharedWatching = watch;
}

bool FileIndex::sharedIsPreparing() {
    std::lock_guard guard(sharedLock);
    return sharedIndex && !sharedIndex->isReady();
}

FileIndex::FileIndex(Options options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = Clock::system();
}

FileIndex::~FileIndex() {
    stopping_ = true;
    markReady();
    if (watcher_) watcher_->stop();
    writer_.reset(); // finishes (quickly, as stopping) what is queued
    watcher_.reset();
    if (crawler_ && savedGeneration_ != knownGeneration_.load())
        table_.save(snapshotPath(), knownGeneration_);
    crawler_.reset();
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
    if (!openStores()) {
        markReady();
        return;
    }
    writerLockFd_ = openLockFile(options_.databasePath + QStringLiteral(".lock"));

    const std::uint64_t generation = storedGeneration(*writerStore_);
    savedGeneration_ = table_.load(snapshotPath());
    if (savedGeneration_ != generation) loadFromStore(table_);
    knownGeneration_ = generation;
    refreshRoots();

    makeCrawler();
    writer_ = std::make_unique<SerialQueue>(QStringLiteral("de.korlumenwerk.Tastlin.index"));
    writer_->async(lowerThreadPriority);
    if (options_.watch) makeWatcher();

    const bool built = writerStore_->meta(builtKey).has_value();
    if (!built) {
        building_ = true;
        buildStartedAt_ = options_.clock->monotonic();
    } else if (othersKeepFresh() && !rootsChanged()) {
        // A running Tastlin watches every folder: what is stored is current.
        markReady();
    }
    enqueue([this] { prepare(); });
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
        writerStore_ = FileIndexStore::open(path, &problem);
    }
    if (writerStore_) readerStore_ = FileIndexStore::open(path, &problem);
    if (!writerStore_ || !readerStore_) {
        error_ = problem;
        Log::write(problem);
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
                catchUp();
                afterJob();
            });
    }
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
    if (stopping_ || !lockWriter()) return;
    catchUp();
    crawler_->expectGeneration(knownGeneration_);
    const bool built = writerStore_->meta(builtKey).has_value();
    const bool empty = itemCount() == 0;
    const QString typeData = ContentTypes::typeDataSignature();
    if (typeData.isEmpty() && !noTypeDataLogged.exchange(true))
        Log::write(noTypeDataText.arg(qEnvironmentVariable("XDG_DATA_DIRS")));
    // A first build types its entries with the data there is now; an index typed with other data (none
    // at all, say) is typed again.
    if (!built && empty) writerStore_->setMeta(typesKey, typeData);
    if (!built)
        build(empty);
    else if (!isReady())
        refreshNow();
    if (!stopping_ && writerStore_->meta(typesKey).value_or(QString()) != typeData &&
        !writerStore_->writeFailed()) {
        crawler_->expectGeneration(knownGeneration_);
        crawler_->retype();
        writerStore_->setMeta(typesKey, typeData);
    }
    unlockWriter();
    if (!afterJob() || stopping_) return;
    settle();
    building_ = false;
    // Queries answer before the snapshot is written: writing it takes longer than answering.
    markReady();
    saveSnapshot(true);
    if (!built && savedGeneration_ == knownGeneration_.load() &&
        table_.load(snapshotPath()) == knownGeneration_) {
        // The table built in memory gives way to the snapshot just written, mapped as a later start
        // would map it: its pages are shared with the page cache instead of held by this process.
        ::malloc_trim(0);
    }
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
    table_.shrink();
    // The build's batches are freed by now; give the memory back instead of keeping it as heap.
    writerStore_->releaseMemory();
    ::malloc_trim(0);
    writerStore_->setMeta(builtKey, QStringLiteral("1"));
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
    for (const auto& [id, path] : crawler_->enteredFolders()) {
        if (stopping_) return;
        watcher_->watch(id, path);
    }
    if (!lockWriter()) return;
    catchUp();
    crawler_->expectGeneration(knownGeneration_);
    refreshNow();
    unlockWriter();
    if (!afterJob()) return;
    afterWrite(false);
    if (!watcher_->exhausted() && keeperFd_ < 0) {
        keeperFd_ = openLockFile(options_.databasePath + QStringLiteral(".keeper"));
        keeping_ = keeperFd_ >= 0 && ::flock(keeperFd_, LOCK_SH) == 0;
    }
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
    }
    table_.clear();
    savedGeneration_.reset();
    {
        std::lock_guard guard(readerLock_);
        if (!openStores()) {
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
    const std::uint64_t stored = storedGeneration(*writerStore_);
    if (stored == knownGeneration_ && !crawler_->sawForeignChanges()) return;
    NameTable fresh;
    loadFromStore(fresh);
    table_.swap(fresh);
    knownGeneration_ = stored;
    crawler_->clearForeignChanges();
    refreshRoots();
}

void FileIndex::afterWrite(bool saveNow) {
    settle();
    saveSnapshot(saveNow);
}

void FileIndex::settle() {
    if (crawler_->generation() != knownGeneration_) knownGeneration_ = crawler_->generation();
    if (crawler_->sawForeignChanges()) catchUp();
}

void FileIndex::saveSnapshot(bool saveNow) {
    const double now = options_.clock->monotonic();
    // Written whenever it is missing, refused or behind: a start without it reads every item from SQLite.
    if (savedGeneration_ != knownGeneration_.load() && (saveNow || now - savedAt_ >= snapshotInterval)) {
        if (table_.save(snapshotPath(), knownGeneration_)) savedGeneration_ = knownGeneration_.load();
        savedAt_ = now;
    }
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
        if (row.alive && row.parent == 0) roots.emplace_back(row.id, std::string(view.name(row)));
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
        if (stopping_ || !lockWriter()) return;
        catchUp();
        crawler_->expectGeneration(knownGeneration_);
        refreshNow();
        unlockWriter();
        if (!afterJob()) return;
        afterWrite(true);
        queueTexts();
    });
}

void FileIndex::queueRescan(std::vector<std::uint32_t> folderIds) {
    if (!writer_ || stopping_) return;
    enqueue([this, ids = std::move(folderIds)] {
        if (stopping_ || !lockWriter()) return;
        catchUp();
        crawler_->expectGeneration(knownGeneration_);
        crawler_->rescan(ids);
        unlockWriter();
        if (!afterJob()) return;
        afterWrite(false);
        queueTexts();
    });
}

void FileIndex::queueTexts() {
    if (!writer_ || stopping_ || textsQueued_.exchange(true)) return;
    enqueue([this] {
        textsQueued_ = false;
        if (stopping_ || !lockWriter()) return;
        const bool more = crawler_->indexTexts(textBatch);
        unlockWriter();
        if (!afterJob()) return;
        if (more) {
            queueTexts();
        } else {
            // Idle from here on: the pages and heap the writing used go back to the system.
            writerStore_->releaseMemory();
            ::malloc_trim(0);
        }
    });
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
            if (cancelled) return std::nullopt;
            readyChanged_.wait_for(guard, std::chrono::milliseconds(50));
        }
    }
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
    return FileIndexQuery::run(table_, predicate, scopes, sources, cancelled);
}
