#include "Platform/FileIndex/FileIndex.h"

#include "Platform/FileIndex/FileIndexCrawler.h"
#include "Platform/FileIndex/FileIndexStore.h"
#include "Platform/FileIndex/FileIndexWatcher.h"
#include "Platform/FileIndex/NameTableSnapshot.h"
#include "Platform/SerialQueue.h"

#include <future>
#include <malloc.h>

// The refresh scheduler: the watcher's tick, and the jobs queued for the writer thread.

namespace {

constexpr int textBatch = 100;
// A process that lives on writes its snapshot anew (and maps it) once changes have rested this long and
// the last snapshot is old enough (or its delta large): others read the changes from the delta until then.
constexpr double snapshotQuietSpell = 10;
// Seconds without a query after which a process that lives on gives freed memory back.
constexpr double searchQuietSpell = 5;

} // namespace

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
