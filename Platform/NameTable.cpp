/*
 * Keeps file names in two contiguous buffers, folded and original, with one row per entry pointing
 * into both and an index from id to row. Changes append rows and mark old ones dead; compaction
 * later drops the dead ones and rebuilds the buffers. Readers go through a View, which holds the
 * table's lock while it searches the rows in slices on several threads or follows parent ids to
 * build paths. Row positions and string views are meaningful only while that View lives.
 */
#include "Platform/NameTable.h"

#include "Platform/Dispatch.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <latch>
#include <unordered_map>

namespace {

// Below this many rows a parallel scan costs more in hand-over than it saves.
constexpr std::size_t parallelThreshold = 50000;

// Runs body(begin, end) over [0, count) in slices on the name pool and waits for all of them.
void parallelSlices(std::size_t count, const std::function<void(std::size_t, std::size_t, std::size_t)>& body,
                    std::size_t& slicesUsed) {
    // At most 8, which is also the number of result lists that scan() and filter() set up for the
    // slices.
    const std::size_t threads = std::max(1, std::min(8, QThread::idealThreadCount()));
    const std::size_t slices = count < parallelThreshold ? 1 : threads;
    slicesUsed = slices;
    if (slices == 1) {
        body(0, 0, count);
        return;
    }
    // The calling thread works on slice 0 itself, so only the other slices count down.
    std::latch done(static_cast<std::ptrdiff_t>(slices - 1));
    QThreadPool* pool = Dispatch::concurrentPool(QStringLiteral("de.korlumenwerk.Tastlin.names"));
    for (std::size_t s = 1; s < slices; ++s) {
        pool->start([&, s] {
            // Neighbouring slices share their bounds, so no row is lost to rounding: of 100000
            // rows in 8 slices, slice 3 covers 37500 up to 50000 and slice 4 begins at 50000.
            body(s, count * s / slices, count * (s + 1) / slices);
            done.count_down();
        });
    }
    body(0, 0, count / slices);
    // The pool jobs refer to body and the latch on this stack frame, so returning before all have
    // finished would leave them with dangling references.
    done.wait();
}

} // namespace

// Holds the lock for the View's lifetime, because apply() may move the buffers that rows and names
// point into. A thread must let go of its View before it calls apply() or clear().
NameTable::View::View(const NameTable& table) : table_(table), guard_(table.lock_) {}

std::string_view NameTable::View::folded(const Row& row) const {
    return {table_.folded_.data() + row.foldedOffset, row.foldedLength};
}

std::string_view NameTable::View::name(const Row& row) const {
    return {table_.names_.data() + row.nameOffset, row.nameLength};
}

const NameTable::Row* NameTable::View::rowForId(std::uint32_t id) const {
    // The index stores row position plus one, so 0 means that the id has no live row.
    if (id >= table_.rowOfId_.size() || table_.rowOfId_[id] == 0) return nullptr;
    return &table_.rows_[table_.rowOfId_[id] - 1];
}

// Collects names from the row up to the entry with parent 0, then joins them in reverse: "c", "b",
// "/a" becomes "/a/b/c". An ancestor without a live row, or a chain that is too deep, gives an
// empty string rather than a partial path.
std::string NameTable::View::path(const Row& row) const {
    std::vector<std::string_view> parts;
    const Row* at = &row;
    // The depth bound guards against a damaged parent chain that loops.
    for (int depth = 0; at && depth < 4096; ++depth) {
        parts.push_back(name(*at));
        if (at->parent == 0) {
            std::string out;
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
                if (!out.empty()) out += '/';
                out += *it;
            }
            return out;
        }
        at = rowForId(at->parent);
    }
    return {};
}

// Needs folderIds in ascending order for the binary search. The search starts at the parent, so a
// folder does not count as below itself.
bool NameTable::View::isBelow(const Row& row, const std::vector<std::uint32_t>& folderIds) const {
    std::uint32_t parent = row.parent;
    for (int depth = 0; parent != 0 && depth < 4096; ++depth) {
        if (std::binary_search(folderIds.begin(), folderIds.end(), parent)) return true;
        const Row* up = rowForId(parent);
        if (!up) return false;
        parent = up->parent;
    }
    return false;
}

// Searches a slice's whole stretch of the folded buffer for the pattern's required text, so rows
// without it are passed over without a match of their own. Only a row with a hit gets the full
// pattern test and then accept(). The result holds row positions, not ids. In a large table
// accept() runs on several threads at once and must allow that.
std::vector<std::uint32_t> NameTable::View::scan(const NamePattern& pattern,
                                                 const std::function<bool(const Row&)>& accept) const {
    const std::vector<Row>& rows = table_.rows_;
    const std::string& needle = pattern.requiredText();
    if (needle.empty()) {
        // A pattern of wildcards alone offers no text to search for, so each live row is tested.
        return filter([&](const Row& row) { return pattern.matches(folded(row)) && accept(row); });
    }
    std::vector<std::vector<std::uint32_t>> found(8);
    std::size_t slices = 1;
    parallelSlices(
        rows.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            // An empty table still gets one slice, from 0 to 0, and rows[end - 1] would then reach
            // outside the vector.
            if (begin >= end) return;
            std::vector<std::uint32_t>& out = found[slice];
            const char* base = table_.folded_.data();
            const char* at = base + rows[begin].foldedOffset;
            const char* stop = base + rows[end - 1].foldedOffset + rows[end - 1].foldedLength;
            std::size_t row = begin;
            while (at < stop) {
                const void* hit = ::memmem(at, static_cast<std::size_t>(stop - at), needle.data(), needle.size());
                if (!hit) break;
                const auto offset = static_cast<std::uint32_t>(static_cast<const char*>(hit) - base);
                // Rows are in buffer order: find the one holding the hit, moving forward from the last.
                auto it = std::upper_bound(rows.begin() + static_cast<std::ptrdiff_t>(row),
                                           rows.begin() + static_cast<std::ptrdiff_t>(end), offset,
                                           [](std::uint32_t o, const Row& r) { return o < r.foldedOffset; });
                // The search finds the first row that starts after the hit, and the one before it
                // holds the hit. With rows starting at 0, 4 and 9, a hit at 6 finds the row at 9
                // and steps back to the one at 4.
                row = static_cast<std::size_t>(it - rows.begin()) - 1;
                const Row& r = rows[row];
                if (r.alive && pattern.matches(folded(r)) && accept(r)) out.push_back(static_cast<std::uint32_t>(row));
                // Resumes behind the row's closing zero byte, so a name that contains the text
                // several times is still reported once.
                at = base + r.foldedOffset + r.foldedLength + 1;
                ++row;
                if (row >= end) break;
            }
        },
        slices);
    std::vector<std::uint32_t> all;
    // Slices cover ascending ranges, so joining them in slice order keeps the result in row order.
    for (std::size_t s = 0; s < slices; ++s) all.insert(all.end(), found[s].begin(), found[s].end());
    return all;
}

// Each slice writes to a list of its own, so the threads need no lock. As in scan(), accept() may
// run on several threads at once.
std::vector<std::uint32_t> NameTable::View::filter(const std::function<bool(const Row&)>& accept) const {
    const std::vector<Row>& rows = table_.rows_;
    std::vector<std::vector<std::uint32_t>> found(8);
    std::size_t slices = 1;
    parallelSlices(
        rows.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (rows[i].alive && accept(rows[i])) found[slice].push_back(static_cast<std::uint32_t>(i));
        },
        slices);
    std::vector<std::uint32_t> all;
    for (std::size_t s = 0; s < slices; ++s) all.insert(all.end(), found[s].begin(), found[s].end());
    return all;
}

void NameTable::apply(const std::vector<Change>& changes) {
    std::unique_lock guard(lock_);
    for (const Change& change : changes) {
        // Removing first makes an insert replace the entry with the same id; of several changes to
        // one id in a batch, the last wins.
        removeLocked(change.entry.id);
        if (!change.remove) insertLocked(change.entry);
    }
    // Both limits must be passed: with 50000 rows, 12500 dead ones are left alone and 12501
    // trigger the rebuild. Small tables thus are not rebuilt over and over.
    if (dead_ > 10000 && dead_ > rows_.size() / 4) compactLocked();
}

void NameTable::clear() {
    std::unique_lock guard(lock_);
    folded_.clear();
    names_.clear();
    rows_.clear();
    rowOfId_.clear();
    dead_ = 0;
}

std::size_t NameTable::memoryBytes() const {
    std::shared_lock guard(lock_);
    // Counts reserved room rather than used room, so the figure need not fall after clear().
    return folded_.capacity() + names_.capacity() + rows_.capacity() * sizeof(Row) +
           rowOfId_.capacity() * sizeof(std::uint32_t);
}

void NameTable::insertLocked(const Entry& entry) {
    // Names longer than a row can describe do not exist on Linux (NAME_MAX is 255 bytes), but a root path
    // might be long; cut rather than corrupt the offsets.
    const std::size_t foldedLength = std::min<std::size_t>(entry.folded.size(), UINT16_MAX);
    const std::size_t nameLength = std::min<std::size_t>(entry.name.size(), UINT16_MAX);
    Row row{};
    row.id = entry.id;
    row.parent = entry.parent;
    row.foldedOffset = static_cast<std::uint32_t>(folded_.size());
    row.foldedLength = static_cast<std::uint16_t>(foldedLength);
    row.nameOffset = static_cast<std::uint32_t>(names_.size());
    row.nameLength = static_cast<std::uint16_t>(nameLength);
    row.mtime = entry.mtime;
    row.tree = entry.tree;
    row.alive = true;
    folded_.append(entry.folded.data(), foldedLength);
    // The zero byte keeps a search hit from running across two names, and gives even an empty name
    // an offset of its own, which scan() needs to find rows by offset.
    folded_.push_back('\0');
    names_.append(entry.name.data(), nameLength);
    rows_.push_back(row);
    // Grows by at least half to avoid a resize per new id: with 80 places, id 100 asks for 101 and
    // gets 120. New places hold 0, meaning no row.
    if (rowOfId_.size() <= entry.id) rowOfId_.resize(std::max<std::size_t>(entry.id + 1, rowOfId_.size() * 3 / 2), 0);
    rowOfId_[entry.id] = static_cast<std::uint32_t>(rows_.size());
}

void NameTable::removeLocked(std::uint32_t id) {
    if (id >= rowOfId_.size() || rowOfId_[id] == 0) return;
    // The row and its text stay in place until compaction, so the offsets and positions of the
    // others remain valid.
    rows_[rowOfId_[id] - 1].alive = false;
    rowOfId_[id] = 0;
    ++dead_;
}

// Copies live rows in their old order, which keeps folded offsets ascending as scan() requires.
// Only live ids need a new position, since removeLocked() has already set the others to 0.
void NameTable::compactLocked() {
    std::string folded, names;
    std::vector<Row> rows;
    folded.reserve(folded_.size());
    names.reserve(names_.size());
    rows.reserve(rows_.size() - dead_);
    for (const Row& old : rows_) {
        if (!old.alive) continue;
        Row row = old;
        row.foldedOffset = static_cast<std::uint32_t>(folded.size());
        row.nameOffset = static_cast<std::uint32_t>(names.size());
        folded.append(folded_, old.foldedOffset, old.foldedLength);
        folded.push_back('\0');
        names.append(names_, old.nameOffset, old.nameLength);
        rows.push_back(row);
        rowOfId_[row.id] = static_cast<std::uint32_t>(rows.size());
    }
    folded_ = std::move(folded);
    names_ = std::move(names);
    rows_ = std::move(rows);
    dead_ = 0;
}
