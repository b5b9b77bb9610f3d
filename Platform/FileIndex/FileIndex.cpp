#include "Platform/FileIndex/FileIndex.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/FileIndex/FileIndexCrawler.h"
#include "Platform/FileIndex/FileIndexStore.h"
#include "Platform/FileIndex/FileIndexWatcher.h"
#include "Platform/Log.h"
#include "Platform/FileIndex/NameTableSnapshot.h"
#include "Platform/SerialQueue.h"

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

} // namespace

QString FileIndex::watchShortage() {
    std::lock_guard guard(watchShortageLock);
    return watchShortageLine;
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

std::uint64_t FileIndex::storedGeneration(FileIndexStore& store) {
    return store.meta(generationKey).value_or(QString()).toULongLong();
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
    // A root is a folder (the crawl stores it as one): the folder rows hold them all, without a pass over
    // every row.
    for (const std::uint32_t index : view.folderRows()) {
        const NameTable::Row& row = view.rows()[index];
        if (row.alive && row.parent == 0) roots.emplace_back(row.idValue(), std::string(view.name(row)));
    }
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

