#include "Platform/FileIndex/NameTable.h"

#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/FileIndex/SnapshotMapping.h"
#include "Platform/Dispatch.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <latch>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this many rows a parallel scan costs more in hand-over than it saves.
constexpr std::size_t parallelThreshold = 50000;

// Runs body(begin, end) over [0, count) in slices on the name pool and waits for all of them.
void parallelSlices(std::size_t count, const std::function<void(std::size_t, std::size_t, std::size_t)>& body,
                    std::size_t& slicesUsed, std::size_t threshold = parallelThreshold) {
    const std::size_t threads = std::max(1, std::min(8, QThread::idealThreadCount()));
    const std::size_t slices = count < threshold ? 1 : threads;
    slicesUsed = slices;
    if (slices == 1) {
        body(0, 0, count);
        return;
    }
    std::latch done(static_cast<std::ptrdiff_t>(slices - 1));
    QThreadPool* pool = Dispatch::concurrentPool(QStringLiteral("de.korlumenwerk.Tastlin.names"));
    for (std::size_t s = 1; s < slices; ++s) {
        pool->start([&, s] {
            body(s, count * s / slices, count * (s + 1) / slices);
            done.count_down();
        });
    }
    body(0, 0, count / slices);
    done.wait();
}

// memmem, but faster for the short needles of name queries: sixteen positions at a time are tested for the
// needle's first and last byte, and only those get a full compare. glibc's memmem prepares a table on
// every call, which a scan with thousands of hits pays each time.
const char* findText(const char* hay, std::size_t n, const std::string& needle) {
    const std::size_t m = needle.size();
#if defined(__SSE2__)
    if (m >= 2) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[m - 1]);
        std::size_t i = 0;
        for (; i + m + 15 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask) {
                const int bit = __builtin_ctz(mask);
                if (std::memcmp(hay + i + bit + 1, needle.data() + 1, m - 2) == 0) return hay + i + bit;
                mask &= mask - 1;
            }
        }
        return static_cast<const char*>(::memmem(hay + i, n - i, needle.data(), m));
    }
#endif
    return static_cast<const char*>(::memmem(hay, n, needle.data(), m));
}

} // namespace

NameTable::View::View(const NameTable& table) : table_(table), guard_(table.lock_) {}

std::size_t NameTable::View::rowAt(std::uint32_t offset, std::size_t from) const {
    const auto& rows = table_.rows_;
    std::size_t row = std::max<std::size_t>(from, table_.blockRow_[offset >> blockShift]);
    while (row + 1 < rows.size() && rows[row + 1].foldedOffset <= offset)
        ++row;
    return row;
}

std::string NameTable::View::path(const Row& row) const {
    std::string out;
    std::vector<const Row*> chain;
    appendPath(row, out, chain);
    return out;
}

bool NameTable::View::appendPath(const Row& row, std::string& out, std::vector<const Row*>& chain) const {
    chain.clear();
    const Row* at = &row;
    // The depth bound guards against a damaged parent chain that loops (PATH_MAX allows 2048 levels).
    while (at && chain.size() < 4096) {
        chain.push_back(at);
        if (at->parent == 0) break;
        at = rowForId(at->parent);
    }
    if (!at || at->parent != 0) return false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) out += '/';
        out += name(**it);
    }
    return true;
}

void NameTable::View::appendPaths(const std::uint32_t* rowIndexes, std::size_t count, PathList& out) const {
    // Two passes: the first finds each run's folder and the bytes needed, so that the buffers are sized
    // once; a large answer would otherwise be copied again each time they grow.
    struct Run {
        std::size_t end;                        // one past the run's last row (of rowIndexes)
        std::optional<std::string_view> folder; // none for a root, or a folder whose path is unknown
    };
    std::vector<Run> runs;
    std::size_t folderBytes = 0, nameBytes = 0, folders = 0;
    std::uint32_t lastParent = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Row& row = table_.rows_[rowIndexes[i]];
        if (row.parent == 0) {
            runs.push_back({i + 1, std::nullopt});
            lastParent = 0;
            nameBytes += table_.nameAt(rowIndexes[i]).size();
            continue;
        }
        // Matches often share a folder: its path is looked up and kept once for a run of them.
        if (row.parent != lastParent || runs.empty()) {
            lastParent = row.parent;
            const std::optional<std::string_view> path = table_.folderPathLocked(row.parent);
            if (path) {
                folderBytes += path->size();
                ++folders;
            }
            runs.push_back({i + 1, path});
        } else {
            runs.back().end = i + 1;
        }
        if (runs.back().folder) nameBytes += table_.nameAt(rowIndexes[i]).size();
    }
    out.reserve(count, folders, folderBytes, nameBytes);
    std::size_t i = 0;
    for (const Run& run : runs) {
        if (!run.folder) {
            // A root's name is its whole path; a row of an unknown folder is left out.
            for (; i < run.end; ++i)
                if (table_.rows_[rowIndexes[i]].parent == 0)
                    out.add(PathList::noFolder, table_.nameAt(rowIndexes[i]));
            continue;
        }
        const int folder = out.addFolder(*run.folder);
        for (; i < run.end; ++i)
            out.add(folder, table_.nameAt(rowIndexes[i]));
    }
}

PathList NameTable::View::pathList(const std::vector<std::uint32_t>& rowIndexes) const {
    std::vector<PathList> found(8);
    std::size_t slices = 1;
    parallelSlices(
        rowIndexes.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            appendPaths(rowIndexes.data() + begin, end - begin, found[slice]);
        },
        slices, 4000);
    found.resize(slices);
    return PathList::joined(found);
}

QStringList NameTable::View::paths(const std::vector<std::uint32_t>& rowIndexes) const {
    return pathList(rowIndexes).toStringList();
}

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

void NameTable::View::scanSlice(const LikeMatcher& pattern, const std::function<bool(const Row&)>& accept,
                                std::size_t begin, std::size_t end, std::vector<std::uint32_t>& out) const {
    const auto& rows = table_.rows_;
    const std::string& needle = pattern.requiredText();
    if (begin >= end) return;
    if (needle.empty()) {
        for (std::size_t i = begin; i < end; ++i)
            if (rows[i].alive && pattern.matchesFolded(table_.foldedAt(i)) && accept(rows[i]))
                out.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    // The folded names follow each other without a separator: a hit that runs from one name into the
    // next is attributed to the first and dropped by its full check, and the search goes on at the next.
    const char* base = table_.folded_.data();
    const char* at = base + rows[begin].foldedOffset;
    const char* stop = base + table_.foldedEnd(end - 1);
    std::size_t row = begin;
    while (at < stop) {
        const char* hit = findText(at, static_cast<std::size_t>(stop - at), needle);
        if (!hit) break;
        const auto offset = static_cast<std::uint32_t>(hit - base);
        row = rowAt(offset, row);
        const Row& r = rows[row];
        const std::size_t next = table_.foldedEnd(row);
        if (r.alive && pattern.matchesFolded({base + r.foldedOffset, next - r.foldedOffset}) && accept(r))
            out.push_back(static_cast<std::uint32_t>(row));
        at = base + next;
        ++row;
        if (row >= end) break;
    }
}

std::vector<std::uint32_t> NameTable::View::scan(const LikeMatcher& pattern,
                                                 const std::function<bool(const Row&)>& accept) const {
    std::vector<std::vector<std::uint32_t>> found(8);
    std::size_t slices = 1;
    parallelSlices(
        table_.rows_.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            scanSlice(pattern, accept, begin, end, found[slice]);
        },
        slices);
    std::vector<std::uint32_t> all;
    for (std::size_t s = 0; s < slices; ++s)
        all.insert(all.end(), found[s].begin(), found[s].end());
    return all;
}

PathList NameTable::View::scanPaths(const LikeMatcher& pattern,
                                    const std::function<bool(const Row&)>& accept) const {
    std::vector<PathList> found(8);
    std::size_t slices = 1;
    parallelSlices(
        table_.rows_.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            std::vector<std::uint32_t> rows;
            scanSlice(pattern, accept, begin, end, rows);
            appendPaths(rows.data(), rows.size(), found[slice]);
        },
        slices);
    // Each slice's buffers are let go as they are moved over, so the whole answer is held only about once.
    found.resize(slices);
    return PathList::joined(found);
}

std::vector<std::uint32_t> NameTable::View::filter(const std::function<bool(const Row&)>& accept) const {
    const auto& rows = table_.rows_;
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
    for (std::size_t s = 0; s < slices; ++s)
        all.insert(all.end(), found[s].begin(), found[s].end());
    return all;
}

PathList NameTable::View::prefixPaths(const std::string& prefix,
                                      const std::function<bool(const Row&)>& accept) const {
    const auto& rows = table_.rows_;
    const char* folded = table_.folded_.data();
    std::vector<PathList> found(8);
    std::size_t slices = 1;
    parallelSlices(
        rows.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            // Every row is looked at: the test is written out here, a call per row would cost more than it.
            std::vector<std::uint32_t> taken;
            for (std::size_t i = begin; i < end; ++i) {
                const Row& row = rows[i];
                const std::size_t from = row.foldedOffset;
                if (table_.foldedEnd(i) - from < prefix.size()) continue;
                bool begins = true;
                for (std::size_t k = 0; k < prefix.size() && begins; ++k)
                    begins = folded[from + k] == prefix[k];
                if (begins && row.alive && accept(row)) taken.push_back(static_cast<std::uint32_t>(i));
            }
            appendPaths(taken.data(), taken.size(), found[slice]);
        },
        slices);
    found.resize(slices);
    return PathList::joined(found);
}

std::vector<std::uint32_t>
NameTable::View::filterFolders(const std::function<bool(const Row&, std::string_view path)>& accept) const {
    const auto& rows = table_.rows_;
    std::vector<std::vector<std::uint32_t>> found(8);
    std::size_t slices = 1;
    // A folder test may stat the folder: worth spreading already over a few thousand rows.
    constexpr std::size_t statThreshold = 4096;
    const auto& folderRows = table_.folderRows_;
    parallelSlices(
        folderRows.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const Row& row = rows[folderRows[i]];
                if (!row.alive || !(row.tree & ContentTypes::folder)) continue;
                const std::optional<std::string_view> path = table_.folderPathLocked(row.id);
                if (path && accept(row, *path)) found[slice].push_back(row.idValue());
            }
        },
        slices, statThreshold);
    std::vector<std::uint32_t> all;
    for (std::size_t s = 0; s < slices; ++s)
        all.insert(all.end(), found[s].begin(), found[s].end());
    return all;
}

void NameTable::apply(const std::vector<Change>& changes) {
    std::unique_lock guard(lock_);
    if (changes.empty()) return;
    {
        std::lock_guard journal(journalLock_);
        if (journaling_ && !journalOverflowed_) {
            if (journal_.size() + changes.size() > journalLimit) {
                journalOverflowed_ = true;
                journal_ = {};
            } else {
                journal_.insert(journal_.end(), changes.begin(), changes.end());
            }
        }
    }
    for (const Change& change : changes) {
        removeLocked(change.entry.id);
        if (!change.remove) insertLocked(change.entry);
    }
    if (dead_ > 10000 && dead_ > rows_.size() / 4) compactLocked();
    // Folders changed in place leave their old paths behind in the buffer.
    else if (folderPaths_.size() > 2 * liveFolderPathBytes_ + (1u << 20))
        rebuildFolderPathsLocked();
}

void NameTable::swap(NameTable& other) {
    if (&other == this) return;
    std::scoped_lock guard(lock_, other.lock_);
    folded_.swap(other.folded_);
    names_.swap(other.names_);
    nameStarts_.swap(other.nameStarts_);
    rows_.swap(other.rows_);
    ownNameBits_.swap(other.ownNameBits_);
    ownNamesBefore_.swap(other.ownNamesBefore_);
    rowOfId_.swap(other.rowOfId_);
    blockRow_.swap(other.blockRow_);
    folderPaths_.swap(other.folderPaths_);
    folderPathOf_.swap(other.folderPathOf_);
    folderRows_.swap(other.folderRows_);
    mapping_.swap(other.mapping_);
    std::swap(liveFolderPathBytes_, other.liveFolderPathBytes_);
    std::swap(dead_, other.dead_);
    other.snapshotChecksum_ = snapshotChecksum_.exchange(other.snapshotChecksum_);
}

bool NameTable::isMapped() const {
    std::shared_lock guard(lock_);
    return rows_.isMapped() && folded_.isMapped() && names_.isMapped() && nameStarts_.isMapped();
}

bool NameTable::mappingFaulted() const {
    std::shared_lock guard(lock_);
    return mapping_ && mapping_->faulted();
}

void NameTable::setJournaling(bool on) {
    std::lock_guard guard(journalLock_);
    journaling_ = on;
    journalOverflowed_ = false;
    journal_ = {};
}

std::optional<std::vector<NameTable::Change>> NameTable::takeJournal() {
    std::lock_guard guard(journalLock_);
    const bool overflowed = journalOverflowed_;
    journalOverflowed_ = false;
    std::vector<Change> taken = std::move(journal_);
    journal_ = {};
    if (overflowed) return std::nullopt;
    return taken;
}

void NameTable::shrink() {
    std::unique_lock guard(lock_);
    if (dead_ > 0) compactLocked();
    if (!mapping_) {
        folded_.own().shrink_to_fit();
        names_.own().shrink_to_fit();
        nameStarts_.own().shrink_to_fit();
        rows_.own().shrink_to_fit();
    }
    ownNameBits_.shrink_to_fit();
    ownNamesBefore_.shrink_to_fit();
    if (!mapping_) rowOfId_.own().shrink_to_fit();
    blockRow_.shrink_to_fit();
    if (!mapping_) {
        folderPaths_.own().shrink_to_fit();
        folderRows_.own().shrink_to_fit();
    }
}

void NameTable::clear() {
    std::unique_lock guard(lock_);
    folded_.adopt({});
    names_.adopt({});
    nameStarts_.adopt({});
    rows_.adopt({});
    mapping_.reset();
    ownNameBits_.clear();
    ownNamesBefore_.clear();
    rowOfId_.adopt({});
    blockRow_.clear();
    folderPaths_.adopt({});
    folderPathOf_.clear();
    folderRows_.adopt({});
    liveFolderPathBytes_ = 0;
    dead_ = 0;
}

std::size_t NameTable::memoryBytes() const {
    std::shared_lock guard(lock_);
    return folded_.ownedBytes() + folded_.mappedBytes() + names_.ownedBytes() + names_.mappedBytes() +
           nameStarts_.ownedBytes() + nameStarts_.mappedBytes() + rows_.ownedBytes() + rows_.mappedBytes() +
           rowOfId_.ownedBytes() + rowOfId_.mappedBytes() +
           (blockRow_.capacity() + ownNamesBefore_.capacity()) * sizeof(std::uint32_t) +
           ownNameBits_.capacity() * sizeof(std::uint64_t) + folderPaths_.ownedBytes() +
           folderPaths_.mappedBytes() + folderPathOf_.bytes() + folderRows_.ownedBytes() +
           folderRows_.mappedBytes();
}

void NameTable::insertLocked(const Entry& entry) {
    // Names longer than a row can describe do not exist on Linux (NAME_MAX is 255 bytes), but a root path
    // might be long; cut rather than corrupt the offsets.
    const std::string_view folded(entry.folded.data(), std::min(entry.folded.size(), maxNameBytes));
    const std::string_view name(entry.name.data(), std::min(entry.name.size(), maxNameBytes));
    Row row{};
    row.id = entry.id;
    row.parent = entry.parent;
    row.foldedOffset = static_cast<std::uint32_t>(folded_.size());
    row.mtime = entry.mtime;
    row.tree = entry.tree;
    row.alive = true;
    row.ownName = name != folded;
    folded_.append(folded.data(), folded.size());
    if (row.ownName) {
        const auto start = static_cast<std::uint32_t>(names_.size());
        nameStarts_.append(&start, 1);
        names_.append(name.data(), name.size());
    }
    markOwnName(rows_.size(), row.ownName);
    rows_.append(&row, 1);
    indexBlocksFrom(rows_.size() - 1);
    if (row.tree & ContentTypes::folder) {
        const auto index = static_cast<std::uint32_t>(rows_.size() - 1);
        folderRows_.append(&index, 1);
        addFolderPathLocked(index, 0);
    }
    if (rowOfId_.size() <= entry.id)
        rowOfId_.own().resize(std::max<std::size_t>(entry.id + 1, rowOfId_.size() * 3 / 2), 0);
    rowOfId_.at(entry.id) = static_cast<std::uint32_t>(rows_.size());
}

void NameTable::markOwnName(std::size_t row, bool own) {
    if ((row & 63) == 0) {
        // The rows before this word: those of the last word and its bits.
        ownNamesBefore_.push_back(ownNameBits_.empty() ? 0
                                                       : ownNamesBefore_.back() +
                                                             std::uint32_t(__builtin_popcountll(ownNameBits_.back())));
        ownNameBits_.push_back(0);
    }
    if (own) ownNameBits_.back() |= std::uint64_t(1) << (row & 63);
}

void NameTable::indexOwnNames() {
    ownNameBits_.clear();
    ownNamesBefore_.clear();
    ownNameBits_.reserve(rows_.size() / 64 + 1);
    ownNamesBefore_.reserve(rows_.size() / 64 + 1);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        markOwnName(i, rows_[i].ownName);
}

void NameTable::removeLocked(std::uint32_t id) {
    if (id >= rowOfId_.size() || rowOfId_[id] == 0) return;
    rows_.at(rowOfId_[id] - 1).alive = false;
    rowOfId_.at(id) = 0;
    liveFolderPathBytes_ -= folderPathOf_.erase(id);
    ++dead_;
}

std::optional<std::string_view> NameTable::folderPathLocked(std::uint32_t id) const {
    const FolderSlots::Slot* slot = folderPathOf_.find(id);
    if (!slot) return std::nullopt;
    return std::string_view(folderPaths_.data() + slot->offset, slot->length);
}

bool NameTable::addFolderPathLocked(std::size_t index, int depth) {
    const Row& row = rows_[index];
    if (folderPathOf_.find(row.id)) return true;
    const std::string_view name = nameAt(index);
    std::uint32_t parentOffset = 0, parentLength = 0;
    if (row.parent != 0) {
        // Parents come first when rows arrive in crawl or id order; after a rebuild they may not.
        const FolderSlots::Slot* parent = folderPathOf_.find(row.parent);
        if (!parent) {
            const std::uint32_t parentRow = row.parent < rowOfId_.size() ? rowOfId_[row.parent] : 0;
            if (parentRow == 0 || depth > 4096 || !addFolderPathLocked(parentRow - 1, depth + 1))
                return false;
            parent = folderPathOf_.find(row.parent);
        }
        parentOffset = parent->offset;
        parentLength = parent->length;
    }
    const std::size_t length = row.parent != 0 ? parentLength + 1 + name.size() : name.size();
    // The crawl opens folders by path, so a longer one was never read; only a damaged table claims it.
    if (length > maxPathBytes) {
        pathTooLong_ = true;
        return false;
    }
    // Put together aside: the parent's path lies in the buffer that the append may move.
    thread_local std::string path;
    path.clear();
    if (row.parent != 0) {
        path.append(folderPaths_.data() + parentOffset, parentLength);
        path += '/';
    }
    path.append(name);
    const std::size_t offset = folderPaths_.size();
    folderPaths_.append(path.data(), path.size());
    folderPathOf_.set(row.id, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length));
    liveFolderPathBytes_ += length;
    return true;
}

bool NameTable::rebuildFolderPathsLocked() {
    folderPaths_.adopt({});
    folderPathOf_.clear();
    liveFolderPathBytes_ = 0;
    // A folder whose parent chain is broken is only left out of results; one whose path is too long
    // means damage.
    pathTooLong_ = false;
    for (const std::uint32_t i : folderRows_)
        if (rows_[i].alive) addFolderPathLocked(i, 0);
    return !pathTooLong_;
}

void NameTable::indexBlocksFrom(std::size_t firstRow) {
    if (firstRow == 0) blockRow_.clear();
    // Every block whose first byte lies in one of these rows points at that row.
    for (std::size_t r = firstRow; r < rows_.size(); ++r) {
        const std::size_t end = foldedEnd(r);
        while ((blockRow_.size() << blockShift) < end)
            blockRow_.push_back(static_cast<std::uint32_t>(r));
    }
}

void NameTable::compactLocked() {
    std::vector<char> folded, names;
    std::vector<std::uint32_t> starts;
    std::vector<Row> rows;
    std::vector<std::uint32_t> folderRows;
    folded.reserve(folded_.size());
    names.reserve(names_.size());
    starts.reserve(nameStarts_.size());
    rows.reserve(rows_.size() - dead_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].alive) continue;
        Row row = rows_[i];
        row.foldedOffset = static_cast<std::uint32_t>(folded.size());
        const std::string_view oldFolded = foldedAt(i);
        folded.insert(folded.end(), oldFolded.begin(), oldFolded.end());
        if (row.ownName) {
            starts.push_back(static_cast<std::uint32_t>(names.size()));
            const std::string_view oldName = nameAt(i);
            names.insert(names.end(), oldName.begin(), oldName.end());
        }
        if (row.tree & ContentTypes::folder) folderRows.push_back(static_cast<std::uint32_t>(rows.size()));
        rows.push_back(row);
        rowOfId_.at(row.id) = static_cast<std::uint32_t>(rows.size());
    }
    folded_.adopt(std::move(folded));
    names_.adopt(std::move(names));
    nameStarts_.adopt(std::move(starts));
    rows_.adopt(std::move(rows));
    folderRows_.adopt(std::move(folderRows));
    mapping_.reset();
    dead_ = 0;
    indexBlocksFrom(0);
    indexOwnNames();
    rebuildFolderPathsLocked();
}

const NameTable::FolderSlots::Slot* NameTable::FolderSlots::find(std::uint32_t id) const {
    if (slots_.empty() || id == 0) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(id);; i = (i + 1) & mask) {
        if (slots_[i].id == id) return &slots_[i];
        if (slots_[i].id == 0) return nullptr;
    }
}

void NameTable::FolderSlots::set(std::uint32_t id, std::uint32_t offset, std::uint32_t length) {
    if (id == 0) return;
    // Kept at most half full, so that probes stay short.
    if (2 * (used_ + 1) > slots_.size()) {
        Buffer<Slot> old;
        old.swap(slots_);
        slots_.adopt(std::vector<Slot>(std::max<std::size_t>(64, old.size() * 2), Slot{}));
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.id != 0) set(slot.id, slot.offset, slot.length);
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(id);
    while (slots_[i].id != 0 && slots_[i].id != id)
        i = (i + 1) & mask;
    if (slots_[i].id == 0) ++used_;
    slots_.at(i) = {id, offset, length};
}

std::uint32_t NameTable::FolderSlots::erase(std::uint32_t id) {
    Slot* slot = const_cast<Slot*>(find(id));
    if (!slot) return 0;
    const std::uint32_t length = slot->length;
    // Backward shift: later entries of the same probe run move up, so no tombstones are needed.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = static_cast<std::size_t>(slot - slots_.data());
    for (std::size_t j = (hole + 1) & mask; slots_[j].id != 0; j = (j + 1) & mask) {
        const std::size_t want = home(slots_[j].id);
        // The entry may fill the hole when its home does not lie cyclically in (hole, j].
        const bool homeBetween = hole < j ? (want > hole && want <= j) : (want > hole || want <= j);
        if (!homeBetween) {
            slots_.at(hole) = slots_[j];
            hole = j;
        }
    }
    slots_.at(hole) = Slot{};
    --used_;
    return length;
}

void NameTable::FolderSlots::clear() {
    slots_.adopt({});
    used_ = 0;
}

void NameTable::FolderSlots::swap(FolderSlots& other) {
    slots_.swap(other.slots_);
    std::swap(used_, other.used_);
}

bool NameTable::indexMappedRowsLocked() {
    const std::size_t count = rows_.size();
    const std::size_t idSlots = rowOfId_.size();
    const std::size_t foldedBytes = folded_.size();
    const std::size_t words = (count + 63) / 64;
    ownNameBits_.assign(words, 0);
    ownNamesBefore_.assign(words, 0);
    blockRow_.assign((foldedBytes + (std::size_t(1) << blockShift) - 1) >> blockShift, 0);
    Row known{};
    known.alive = true;
    known.ownName = true;
    const auto flagsOf = [](const Row& row) {
        unsigned char flags = 0;
        std::memcpy(&flags, reinterpret_cast<const char*>(&row) + offsetof(Row, tree) + 1, 1);
        return unsigned(flags);
    };
    const unsigned knownFlags = flagsOf(known);
    // Each name runs from its offset to the next row's: offsets start at 0, never go back, stay inside the
    // buffer, and no name is longer than one the table takes.
    const auto follows = [foldedBytes](std::uint64_t previous, std::uint64_t next) {
        return next >= previous && next - previous <= maxNameBytes && next <= foldedBytes;
    };
    struct Slice {
        bool ok = true;
        std::size_t ownNames = 0;
        std::size_t folders = 0;
        std::uint32_t highestId = 0;
        std::size_t ids = 0;
    };
    std::vector<Slice> slices(8);
    std::size_t used = 1;
    // Sliced by words of the own-name bits, so that every word is written by one slice; a block of names is
    // written by the row holding its first byte, which lies in one slice once the offsets are in order.
    parallelSlices(
        words,
        [&](std::size_t s, std::size_t firstWord, std::size_t endWord) {
            Slice& out = slices[s];
            const std::size_t begin = firstWord * 64, end = std::min(count, endWord * 64);
            for (std::size_t i = begin; i < end; ++i) {
                const Row& row = rows_[i];
                const std::uint32_t offset = row.foldedOffset;
                const std::uint64_t next = i + 1 < count ? rows_[i + 1].foldedOffset : foldedBytes;
                const std::uint32_t id = row.idValue();
                if ((flagsOf(row) & ~knownFlags) != 0 || !row.alive || id == 0 || id >= idSlots ||
                    !(i == 0 ? offset == 0 : follows(rows_[i - 1].foldedOffset, offset)) ||
                    !follows(offset, next)) {
                    out.ok = false;
                    return;
                }
                out.highestId = std::max(out.highestId, id);
                if (row.ownName) {
                    ownNameBits_[i >> 6] |= std::uint64_t(1) << (i & 63);
                    ++out.ownNames;
                }
                if (row.tree & ContentTypes::folder) ++out.folders;
                for (std::size_t b = (offset + (std::size_t(1) << blockShift) - 1) >> blockShift;
                     (b << blockShift) < next; ++b)
                    blockRow_[b] = static_cast<std::uint32_t>(i);
            }
        },
        used, parallelThreshold / 64);
    Slice all;
    for (std::size_t s = 0; s < used; ++s) {
        all.ok = all.ok && slices[s].ok;
        all.ownNames += slices[s].ownNames;
        all.folders += slices[s].folders;
        all.highestId = std::max(all.highestId, slices[s].highestId);
    }
    if (!all.ok || all.ownNames != nameStarts_.size() ||
        idSlots != (count == 0 ? 0 : all.highestId + std::size_t(1)) || (count == 0 && foldedBytes != 0) ||
        all.folders != folderRows_.size())
        return false;
    for (std::size_t w = 1; w < words; ++w)
        ownNamesBefore_[w] =
            ownNamesBefore_[w - 1] + std::uint32_t(__builtin_popcountll(ownNameBits_[w - 1]));
    // Every id taken leads to a row with that id, and as many are taken as there are rows: then every row
    // is found at its id, and no two rows share one.
    parallelSlices(
        idSlots,
        [&](std::size_t s, std::size_t begin, std::size_t end) {
            for (std::size_t id = begin; id < end; ++id) {
                const std::uint32_t row = rowOfId_[id];
                if (row == 0) continue;
                if (row > count || rows_[row - 1].idValue() != id) {
                    slices[s].ok = false;
                    return;
                }
                ++slices[s].ids;
            }
        },
        used, parallelThreshold);
    std::size_t ids = 0;
    for (std::size_t s = 0; s < used; ++s) {
        ids += slices[s].ids;
        if (!slices[s].ok) return false;
    }
    if (ids != count) return false;
    // The names apart from their folded form: starts at 0, in order, inside their buffer.
    const std::size_t nameBytes = names_.size();
    for (std::size_t k = 0; k < nameStarts_.size(); ++k) {
        const std::uint64_t start = nameStarts_[k];
        const std::uint64_t next = k + 1 < nameStarts_.size() ? nameStarts_[k + 1] : nameBytes;
        if ((k == 0 && start != 0) || next < start || next - start > maxNameBytes || next > nameBytes)
            return false;
    }
    if (nameStarts_.empty() && nameBytes != 0) return false;
    // The folder rows: every folder row once, in order.
    for (std::size_t k = 0; k < folderRows_.size(); ++k) {
        const std::uint32_t row = folderRows_[k];
        if (row >= count || (k > 0 && row <= folderRows_[k - 1]) || !(rows_[row].tree & ContentTypes::folder))
            return false;
    }
    return true;
}

bool NameTable::checkMappedFoldersLocked() {
    const std::span<const FolderSlots::Slot> slots = folderPathOf_.slots();
    if (!slots.empty() && (slots.size() < 64 || (slots.size() & (slots.size() - 1)) != 0)) return false;
    // At most half the slots taken (a lookup of a missing id ends at a free one), and the paths exactly
    // the bytes the slots point at.
    std::uint64_t pathBytes = 0;
    for (const FolderSlots::Slot& slot : slots)
        pathBytes += slot.length;
    if (2 * folderPathOf_.used() > slots.size() || pathBytes != folderPaths_.size()) return false;
    struct Slice {
        bool ok = true;
    };
    std::vector<Slice> results(8);
    std::size_t used = 1;
    const auto pathOf = [this](const FolderSlots::Slot& slot) {
        return std::string_view(folderPaths_.data() + slot.offset, slot.length);
    };
    parallelSlices(
        slots.size(),
        [&](std::size_t s, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end && results[s].ok; ++i) {
                const FolderSlots::Slot& slot = slots[i];
                if (slot.id == 0) continue;
                const std::uint32_t row = slot.id < rowOfId_.size() ? rowOfId_[slot.id] : 0;
                if (row == 0 || folderPathOf_.find(slot.id) != &slot || slot.length == 0 ||
                    slot.length > maxPathBytes ||
                    std::uint64_t(slot.offset) + slot.length > folderPaths_.size()) {
                    results[s].ok = false;
                    break;
                }
                const std::string_view path = pathOf(slot);
                const std::string_view name = nameAt(row - 1);
                const std::uint32_t parent = rows_[row - 1].parent;
                if (parent == 0) {
                    results[s].ok = path == name;
                    continue;
                }
                const FolderSlots::Slot* above = folderPathOf_.find(parent);
                results[s].ok =
                    above && std::uint64_t(above->offset) + above->length <= folderPaths_.size() &&
                    above->length + 1 + name.size() == path.size() && path.starts_with(pathOf(*above)) &&
                    path[above->length] == '/' && path.ends_with(name);
            }
        },
        used, 4096);
    for (std::size_t s = 0; s < used; ++s)
        if (!results[s].ok) return false;
    // A folder without a path: only below one without a path (a root always has one). A path longer than
    // any on disk, which the table never built, shows here too.
    parallelSlices(
        folderRows_.size(),
        [&](std::size_t s, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const Row& folder = rows_[folderRows_[i]];
                if (!folderPathOf_.find(folder.id) &&
                    (folder.parent == 0 || folderPathOf_.find(folder.parent))) {
                    results[s].ok = false;
                    return;
                }
            }
        },
        used, 4096);
    for (std::size_t s = 0; s < used; ++s)
        if (!results[s].ok) return false;
    liveFolderPathBytes_ = folderPaths_.size();
    return true;
}
