#include "Platform/FileIndex/FileIndex.h"

#include "Platform/FileIndex/FileIndexCrawler.h"
#include "Platform/FileIndex/FileIndexStore.h"
#include "Platform/FileIndex/NameFolding.h"
#include "Platform/FileIndex/NameTableSnapshot.h"
#include "Platform/SerialQueue.h"

#include <algorithm>
#include <malloc.h>

// The name table against the database and its files: journaling for the delta, writing and mapping the
// snapshot, reading the table in anew.

namespace {

// A delta larger than this share of the snapshot (or than its floor) is folded into a new snapshot.
constexpr std::size_t deltaShare = 8;
constexpr std::size_t deltaFloor = 4u << 20;

} // namespace

QString FileIndex::snapshotPath() const {
    return options_.databasePath + QStringLiteral(".names");
}

QString FileIndex::deltaPath() const {
    return options_.databasePath + QStringLiteral(".names.delta");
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
