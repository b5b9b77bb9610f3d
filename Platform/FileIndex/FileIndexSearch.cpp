#include "Platform/FileIndex/FileIndex.h"

#include "Platform/FileIndex/FileIndexQuery.h"
#include "Platform/FileIndex/FileIndexStore.h"
#include "Platform/SerialQueue.h"

// The query side: waiting until the index can answer, then evaluating the predicate over the table.

namespace {

// A content query waits at most this long (seconds) for the texts still to be read, then answers with what
// is there.
constexpr double textWaitLimit = 30;

} // namespace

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
