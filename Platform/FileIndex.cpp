#include "Platform/FileIndex.h"

#include "Platform/AppPaths.h"
#include "Platform/FileIndexCrawler.h"
#include "Platform/FileIndexQuery.h"
#include "Platform/FileIndexStore.h"
#include "Platform/FileIndexWatcher.h"
#include "Platform/Log.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// An index refreshed longer ago than this is brought up to date before it answers.
constexpr double staleAfter = 600;
// While the watcher covers every folder, the index counts as fresh; this often it says so in the store.
constexpr double freshMarkInterval = 60;
// Without enough watches, the folders are rescanned by modification time this often instead.
constexpr double degradedRescanInterval = 120;
constexpr int textBatch = 100;

// A changed name table is written out at most this often (and after every full refresh and at exit).
constexpr double snapshotInterval = 300;

const QString builtKey = QStringLiteral("built");
const QString generationKey = QStringLiteral("generation");
const QString refreshedKey = QStringLiteral("refreshed");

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

std::mutex sharedLock;
std::shared_ptr<FileIndex> sharedIndex;

void releaseShared() {
    std::shared_ptr<FileIndex> gone;
    {
        std::lock_guard guard(sharedLock);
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
    if (!sharedIndex) {
        sharedIndex = open(defaultOptions());
        // Stopped while the application object still exists, so no thread outlives Qt.
        if (QCoreApplication::instance()) qAddPostRoutine(releaseShared);
    }
    return sharedIndex;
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
    if (crawler_ && savedGeneration_ != knownGeneration_) table_.save(snapshotPath(), knownGeneration_);
    crawler_.reset();
}

void FileIndex::start() {
    const QString path = options_.databasePath;
    AppPaths::ensurePrivateFolder(QFileInfo(path).absolutePath());
    QString problem;
    writerStore_ = FileIndexStore::open(path, &problem);
    if (!writerStore_ && QFileInfo::exists(path)) {
        // The index is a cache: a damaged one is set aside and built anew rather than left unusable.
        Log::write(QStringLiteral("Dateiindex beschädigt, wird neu aufgebaut: ") + problem);
        QFile::remove(path + QStringLiteral(".defekt"));
        QFile::rename(path, path + QStringLiteral(".defekt"));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        writerStore_ = FileIndexStore::open(path, &problem);
    }
    if (writerStore_) readerStore_ = FileIndexStore::open(path, &problem);
    if (!writerStore_ || !readerStore_) {
        error_ = problem;
        Log::write(problem);
        markReady();
        return;
    }

    const std::uint64_t generation = storedGeneration(*writerStore_);
    if (table_.load(snapshotPath()) != generation) loadFromStore(table_);
    knownGeneration_ = generation;
    savedGeneration_ = generation;
    refreshRoots();

    FileIndexCrawler::Settings settings;
    settings.roots = encoded(options_.roots);
    settings.excluded = encoded(options_.excluded);
    settings.extractPdfText = options_.extractPdfText;
    crawler_ = std::make_unique<FileIndexCrawler>(*writerStore_, table_, std::move(settings), stopping_);
    crawler_->progress = [this](std::size_t entries) { reportProgress(entries, false); };

    writer_ = std::make_unique<SerialQueue>(QStringLiteral("de.korlumenwerk.Tastlin.index"));
    writer_->async(lowerThreadPriority);

    if (options_.watch) {
        FileIndexWatcher::Callbacks callbacks;
        callbacks.changed = [this](std::vector<std::uint32_t> ids) { queueRescan(std::move(ids)); };
        callbacks.overflowed = [this] { queueSync(false); };
        callbacks.tick = [this] {
            if (stopping_ || building_ || syncQueued_) return;
            const double now = options_.clock->now();
            if (now - lastForeignCheck_ >= 5 && pendingJobs_ == 0) {
                lastForeignCheck_ = now;
                std::uint64_t stored = 0;
                {
                    std::lock_guard guard(readerLock_);
                    stored = storedGeneration(*readerStore_);
                }
                if (stored != knownGeneration_) enqueue([this] { catchUp(); });
            }
            if (watcher_->exhausted()) {
                if (now - lastDegradedSync_ >= degradedRescanInterval) {
                    lastDegradedSync_ = now;
                    queueSync(false);
                }
            } else if (now - lastFreshMark_ >= freshMarkInterval) {
                lastFreshMark_ = now;
                enqueue([this, now] { writerStore_->setMeta(refreshedKey, QString::number(now, 'f', 3)); });
            }
        };
        watcher_ = std::make_unique<FileIndexWatcher>(std::move(callbacks));
        crawler_->watchFolder = [this](std::uint32_t id, const std::string& folder) {
            watcher_->watch(id, folder);
        };
        crawler_->unwatchFolder = [this](std::uint32_t id) { watcher_->unwatch(id); };
    }

    const bool built = writerStore_->meta(builtKey).has_value();
    const double refreshed = writerStore_->meta(refreshedKey).value_or(QString()).toDouble();
    const double now = options_.clock->now();
    if (!built) {
        building_ = true;
        buildStartedAt_ = options_.clock->monotonic();
        markReady();
    } else if (now - refreshed <= staleAfter) {
        markReady();
    }
    queueSync(!built);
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
        change.entry.folded = item.folded;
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
    if (crawler_->generation() != knownGeneration_) knownGeneration_ = crawler_->generation();
    if (crawler_->sawForeignChanges()) catchUp();
    const double now = options_.clock->monotonic();
    if (savedGeneration_ != knownGeneration_ && (saveNow || now - savedAt_ >= snapshotInterval)) {
        if (table_.save(snapshotPath(), knownGeneration_)) savedGeneration_ = knownGeneration_;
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

void FileIndex::queueSync(bool firstBuild) {
    if (!writer_ || syncQueued_.exchange(true)) return;
    enqueue([this, firstBuild] {
        syncQueued_ = false;
        if (stopping_) return;
        catchUp();
        crawler_->expectGeneration(knownGeneration_);
        if (firstBuild) writerStore_->setBulkLoading(true);
        crawler_->sync();
        if (firstBuild) writerStore_->setBulkLoading(false);
        if (stopping_) return;
        if (firstBuild) {
            table_.shrink();
            // The build's batches are freed by now; give the memory back instead of keeping it as heap.
            writerStore_->releaseMemory();
            ::malloc_trim(0);
        }
        afterWrite(true);
        if (firstBuild && savedGeneration_ == knownGeneration_ &&
            table_.load(snapshotPath()) == knownGeneration_) {
            // The table built in memory gives way to the snapshot just written, mapped as a later start
            // would map it: its pages are shared with the page cache instead of held by this process.
            ::malloc_trim(0);
        }
        const double now = options_.clock->now();
        writerStore_->setMeta(builtKey, QStringLiteral("1"));
        writerStore_->setMeta(refreshedKey, QString::number(now, 'f', 3));
        lastFreshMark_ = now;
        refreshRoots();
        if (firstBuild) reportProgress(crawler_->entriesWritten(), true);
        building_ = false;
        markReady();
        queueTexts();
    });
}

void FileIndex::queueRescan(std::vector<std::uint32_t> folderIds) {
    if (!writer_ || stopping_) return;
    enqueue([this, ids = std::move(folderIds)] {
        if (stopping_) return;
        catchUp();
        crawler_->expectGeneration(knownGeneration_);
        crawler_->rescan(ids);
        afterWrite(false);
        queueTexts();
    });
}

void FileIndex::queueTexts() {
    if (!writer_ || stopping_ || textsQueued_.exchange(true)) return;
    enqueue([this] {
        textsQueued_ = false;
        if (stopping_) return;
        if (crawler_->indexTexts(textBatch)) {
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
    queueSync(false);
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
    if (!building_ || !options_.reportProgress || !::isatty(STDERR_FILENO)) return;
    const double now = options_.clock->monotonic();
    if (!done && now - progressShownAt_ < 0.25) return;
    progressShownAt_ = now;
    const QString count = QLocale(QLocale::German).toString(static_cast<qulonglong>(entries));
    const QString line = done ? QStringLiteral("\rDateiindex aufgebaut: %1 Einträge in %2 s\n")
                                    .arg(count, QString::number(now - buildStartedAt_, 'f', 1))
                              : QStringLiteral("\rDateiindex wird aufgebaut … %1 Einträge").arg(count);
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
        return readerStore_->matchText(expression);
    };
    sources.folderId = [this,
                        roots = sources.roots](const std::string& path) -> std::optional<std::uint32_t> {
        for (const auto& [rootId, rootPath] : roots) {
            if (path.size() <= rootPath.size() || path.compare(0, rootPath.size(), rootPath) != 0 ||
                path[rootPath.size()] != '/')
                continue;
            std::uint32_t at = rootId;
            std::lock_guard guard(readerLock_);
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
