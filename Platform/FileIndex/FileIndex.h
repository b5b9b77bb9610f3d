#pragma once

#include "Platform/Clock.h"
#include "Platform/FileIndex/NameTable.h"
#include "Platform/FileIndex/Predicate.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FileIndexStore;
class FileIndexCrawler;
class FileIndexWatcher;
class SerialQueue;

// The program's own file index, in place of a system-wide metadata service: a SQLite database in the
// cache folder as the durable store, the name table in memory for name queries, a crawler over the index
// roots on a low-priority writer thread, and inotify (with rescans by folder modification time) to keep it
// fresh while the program runs.
//
// Queries behave as if the index were always there and current:
// - No complete index yet (none at all, or a first build cut short) → it is built, resuming where an
//   earlier process stopped, and queries wait until it is complete (or are cancelled).
// - Otherwise, unless a running Tastlin keeps the index fresh, queries wait for a refresh: every folder's
//   time is compared with the disk (one lstat each, in parallel), and only changed folders are read.
// A process that lives on (`watch`) then watches every folder with inotify and, once it does, keeps the
// index fresh for every other process (it holds the keeper lock next to the database).
//
// Processes share the database: one writes at a time (a lock file next to it); what another process
// wrote is read in before writing. A damaged database is set aside and built anew.
//
// Threads: query() from any thread but the main thread (it may wait); everything else is thread-safe.
//
// One class, its sources by seam: FileIndex.cpp opens the index, recovers it and runs the write jobs;
// FileIndexShared.cpp holds the process-wide index; FileIndexRefresh.cpp the scheduler (tick) and the
// jobs it queues; FileIndexSnapshots.cpp the table's snapshot, delta and reloads; FileIndexSearch.cpp the
// query side. docs/file-index.md draws the whole.
class FileIndex {
public:
    struct Options {
        QString databasePath;
        QStringList roots;
        QStringList excluded; // folders never entered
        // Watch the folders: for processes that live on (the application, --type), not one-shot queries.
        bool watch = true;
        // Progress of a first build on standard error, when that is a terminal.
        bool reportProgress = true;
        bool extractPdfText = true;
        std::shared_ptr<Clock> clock;
        // Largest database in pages, 0 for no limit: lets tests meet a full disk.
        int maxDatabasePages = 0;
        // Most inotify watches to take, 0 for the kernel's limit: lets tests run out of watches.
        std::size_t maxWatches = 0;
    };

    // Index roots: TASTLIN_INDEX_ROOTS (colon-separated) when set, else the application folders
    // ($XDG_DATA_HOME/applications, each $XDG_DATA_DIRS/applications) and then the home folder.
    static QStringList defaultRoots();
    static Options defaultOptions();
    static std::shared_ptr<FileIndex> open(Options options);
    // The process-wide index with the default options, opened on first use; none (nullptr) once the
    // program's shutdown began (closeShared(), or the application object is going), so a late worker never
    // opens or touches the database while the folders around it may already be going away.
    static std::shared_ptr<FileIndex> shared();
    // Closes the process-wide index for good, as the application's end does: queries waiting on it give
    // up, and no query is left running on the query pool.
    static void closeShared();
    // Lets a test open the process-wide index again after closeShared().
    static void reopenSharedForTesting();
    // The label of the pool index queries run on (Dispatch::concurrentAsync): they may wait for the index.
    static const QString queryPool;
    // Whether the process-wide index watches the folders; set before its first use (one-shot command
    // lines do not watch).
    static void setSharedWatching(bool watch);
    // takeInChanges() on the process-wide index, when it is open.
    static bool sharedTakeInChanges(double seconds);
    // True while the process-wide index is open and not yet ready to answer (building or refreshing), and
    // while a content query waits for the texts still to be read.
    static bool sharedIsPreparing();
    // How many entries the process-wide index holds; 0 while it is not open.
    static std::size_t sharedEntryCount();
    // Empty, or why some folders are not watched (the kernel's watches ran out): the figures and the
    // remedy, once any index of this process met it.
    static QString watchShortage();

    ~FileIndex();
    FileIndex(const FileIndex&) = delete;
    FileIndex& operator=(const FileIndex&) = delete;

    // Empty when the index works; otherwise why it does not (queries then find nothing).
    QString error() const { return error_; }

    // Every indexed path the predicate matches within the scopes (empty = everything indexed); nullopt
    // when cancelled meanwhile.
    std::optional<QStringList> query(const Predicate& predicate, const QStringList& scopes,
                                     const std::atomic<bool>& cancelled);
    // The same matches held compactly, for answers too large for a string per path.
    std::optional<PathList> queryList(const Predicate& predicate, const QStringList& scopes,
                                      const std::atomic<bool>& cancelled);

    // Queues a refresh of all roots (changed folders are read).
    void refresh();
    // Waits until everything queued so far (crawls, rescans, text extraction) is written.
    void waitUntilIdle();
    // A watching index: reads in what changed on disk a moment ago, before the watches' quiet spell has
    // passed, so a file made just now is found. Waits at most `seconds`; false when they ran out first.
    bool takeInChanges(double seconds);
    bool isBuilding() const { return building_; }
    bool isReady();
    std::size_t itemCount() const;
    std::size_t watchCount() const;
    std::size_t memoryBytes() const { return table_.memoryBytes(); }

private:
    // Without enough watches, the folders are refreshed by modification time this often instead.
    static constexpr double degradedRescanInterval = 120;
    // Pages are checked for damage at least this often (seconds), and after any run that did not end cleanly.
    static constexpr double checkInterval = 7 * 24 * 3600;
    // A changed name table is written out at most this often (and after every build and refresh and at exit).
    static constexpr double snapshotInterval = 300;

    explicit FileIndex(Options options);
    void start();
    bool openStores();
    bool openElsewhere();
    void openSession();
    void closeSession();
    void queueCheck();
    void makeCrawler();
    void makeWatcher();
    void prepare();
    void build(bool fromNothing);
    void refreshNow();
    void recover();
    bool afterJob();
    bool lockWriter();
    void unlockWriter();
    bool othersKeepFresh();
    void keepFresh();
    void reportWatchShortage(std::size_t folders);
    void queueRefresh();
    void queueRescan(std::vector<std::uint32_t> folderIds);
    void queueTexts();
    void textsRead(bool givenUp);
    void reportTextProgress(std::int64_t left, bool done);
    static bool mentionsContent(const Predicate& predicate);
    // Waits until no text is left to read, at most a while; false when cancelled meanwhile.
    bool waitForTexts(const std::atomic<bool>& cancelled);
    void enqueue(std::function<void()> job);
    QString snapshotPath() const;
    QString deltaPath() const;
    // A job that writes to the database runs between these: beginWrite() takes the writer lock (false when
    // stopping), catches up with what others wrote and journals what follows for the delta; endWrite()
    // records it, gives the lock up and answers false when the job must end there (damage, a failed write).
    bool beginWrite();
    bool endWrite();
    // Journals the table's changes from here until recordChanges(), which adds them to the delta.
    void beginChanges();
    void recordChanges();
    // True when the snapshot and its delta do not lead to the table's generation (or the delta has grown
    // large enough to be folded into a new snapshot).
    bool snapshotBehind() const;
    // Writes the snapshot and begins its delta, then maps it in place of the table when asked; a write that
    // fails leaves the snapshot behind, to be tried again later.
    void writeSnapshot(bool mapAfter);
    // Reads the table from the database again, when its mapped snapshot was damaged under it.
    void reloadDamagedTable();
    // Queues the reload of a table whose snapshot was cut under it and waits until it is done; false
    // when the query was cancelled or the index stops first.
    bool waitForReloadedTable(const std::atomic<bool>& cancelled);
    static std::uint64_t storedGeneration(FileIndexStore& store);
    void loadFromStore(NameTable& table);
    // Reads the table from the database when another process wrote to it since.
    void catchUp();
    // Reads the table from the database anew and swaps it in (callers hold the writer lock).
    void reloadFromStore();
    void afterWrite(bool saveNow);
    // The generation written, and the table caught up with what others wrote.
    void settle();
    // Writes the snapshot when it is behind: at once, or when the last one is old enough.
    void saveSnapshot(bool saveNow);
    void markReady();
    void setUnready();
    void refreshRoots();
    bool rootsChanged();
    void reportProgress(std::size_t entries, bool done);
    void tick();

    Options options_;
    QString error_;
    NameTable table_;
    std::unique_ptr<FileIndexStore> writerStore_;
    std::unique_ptr<FileIndexStore> readerStore_;
    std::mutex readerLock_;
    std::unique_ptr<FileIndexCrawler> crawler_;
    std::unique_ptr<FileIndexWatcher> watcher_;
    std::unique_ptr<SerialQueue> writer_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> building_{false};
    std::atomic<bool> textsQueued_{false};
    std::atomic<bool> textsDone_{false};
    std::atomic<int> textWaiters_{0};
    std::optional<double> textProgressShownAt_;
    std::atomic<bool> refreshQueued_{false};
    std::atomic<bool> recoveryQueued_{false};
    std::atomic<int> pendingJobs_{0};
    std::atomic<double> lastDegradedSync_{0};
    std::optional<double> progressShownAt_; // monotonic seconds
    std::atomic<std::uint64_t> knownGeneration_{0};
    double savedAt_ = 0;
    // The generation the snapshot and the records of its delta lead to; none when they do not lead to the
    // table's.
    std::optional<std::uint64_t> deltaReaches_;
    std::optional<std::uint64_t> changesFrom_;
    std::atomic<double> lastChangeAt_{0};
    std::atomic<bool> snapshotQueued_{false};
    std::atomic<bool> reloadQueued_{false};
    // When the last query ended; 0 once the memory it freed was given back.
    std::atomic<double> lastQueryAt_{0};
    std::atomic<double> lastForeignCheck_{0};
    double buildStartedAt_ = 0;
    bool writeFailureLogged_ = false;
    int writerLockFd_ = -1;
    int keeperFd_ = -1;
    int sessionFd_ = -1;
    bool uncleanEnd_ = false;
    std::atomic<bool> checkPending_{false};
    std::atomic<double> lastCheck_{0};
    std::uint64_t databaseInode_ = 0;
    bool keeping_ = false;
    // A one-shot beside a running keeper: it reads what is stored and never writes.
    bool readOnly_ = false;

    std::mutex readyLock_;
    std::condition_variable readyChanged_;
    bool ready_ = false;

    mutable std::mutex rootsLock_;
    std::vector<std::pair<std::uint32_t, std::string>> roots_;
};
