#include "Platform/FileIndex/NameTable.h"

#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/Dispatch.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <latch>
#include <mutex>
#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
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


// A mapped snapshot that another program cuts short would end the process with SIGBUS at the next read
// past the new end. Every mapping is registered here; a fault inside one maps zero pages over the rest of
// it and marks it, so reads go on (finding nothing there) and the owner loads the table anew. Faults
// elsewhere go to the handler that was there before.
namespace MappingGuard {

constexpr int slots = 32;
std::atomic<std::uintptr_t> begins[slots];
std::atomic<std::uintptr_t> ends[slots];
std::atomic<bool> faulted[slots];
struct sigaction previous {};
std::once_flag installed;

void onBus(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int i = 0; i < slots; ++i) {
        const std::uintptr_t begin = begins[i].load(), end = ends[i].load();
        if (begin == 0 || at < begin || at >= end) continue;
        const std::uintptr_t page = at & ~std::uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        faulted[i] = true;
        return;
    }
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default: the fault repeats on return and ends the process as it would have.
    ::signal(SIGBUS, SIG_DFL);
}

void install() {
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = onBus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous);
    });
}

// A slot for [begin, begin + size), or -1 when all are taken (the mapping then goes unguarded).
int add(const void* begin, std::size_t size) {
    install();
    for (int i = 0; i < slots; ++i) {
        std::uintptr_t free = 0;
        if (begins[i].compare_exchange_strong(free, std::uintptr_t(1))) {
            faulted[i] = false;
            ends[i] = reinterpret_cast<std::uintptr_t>(begin) + size;
            begins[i] = reinterpret_cast<std::uintptr_t>(begin);
            return i;
        }
    }
    return -1;
}

void remove(int slot) {
    if (slot < 0) return;
    ends[slot] = 0;
    begins[slot] = 0;
}

} // namespace MappingGuard

} // namespace

struct NameTable::Mapping {
    struct Region {
        void* base = nullptr;
        std::size_t reserved = 0;
        int slot = -1;
    };
    Region regions[4];
    ~Mapping() {
        for (Region& region : regions) {
            // Released before the unmapping, so that the guard never maps over a range that is not ours.
            MappingGuard::remove(region.slot);
            if (region.base) ::munmap(region.base, region.reserved);
        }
    }
    bool faulted() const {
        for (const Region& region : regions)
            if (region.slot >= 0 && MappingGuard::faulted[region.slot].load()) return true;
        return false;
    }
    // Maps `bytes` of the file at `offset` (page-aligned) privately, with `room` more bytes of address
    // space after them for additions; nullptr when the kernel refuses.
    char* map(Region& region, int fd, std::size_t offset, std::size_t bytes, std::size_t room) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const auto pageUp = [page](std::size_t n) { return (n + page - 1) / page * page; };
        region.reserved = pageUp(bytes + room);
        void* base = ::mmap(nullptr, region.reserved, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        region.base = base;
        if (bytes == 0) return static_cast<char*>(base);
        // Filled read-only first: populating a writable private mapping would copy every page.
        if (::mmap(base, pageUp(bytes), PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd,
                   static_cast<off_t>(offset)) == MAP_FAILED ||
            ::mprotect(base, pageUp(bytes), PROT_READ | PROT_WRITE) != 0)
            return nullptr;
        region.slot = MappingGuard::add(base, pageUp(bytes));
        return static_cast<char*>(base);
    }
};

namespace {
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
    out.reserve(count);
    // Matches often share a folder: its path is looked up and kept once for a run of them.
    std::uint32_t lastParent = 0;
    int folder = PathList::noFolder;
    bool known = true;
    for (std::size_t i = 0; i < count; ++i) {
        const Row& row = table_.rows_[rowIndexes[i]];
        if (row.parent == 0) {
            out.add(PathList::noFolder, table_.nameAt(rowIndexes[i]));
            continue;
        }
        if (row.parent != lastParent) {
            lastParent = row.parent;
            const std::optional<std::string_view> path = table_.folderPathLocked(row.parent);
            known = path.has_value();
            if (known) folder = out.addFolder(*path);
        }
        if (known) out.add(folder, table_.nameAt(rowIndexes[i]));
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
    PathList all = std::move(found[0]);
    for (std::size_t s = 1; s < slices; ++s)
        all.append(std::move(found[s]));
    return all;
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
    PathList all = std::move(found[0]);
    for (std::size_t s = 1; s < slices; ++s)
        all.append(std::move(found[s]));
    return all;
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

std::vector<std::uint32_t>
NameTable::View::filterFolders(const std::function<bool(const Row&, std::string_view path)>& accept) const {
    const auto& rows = table_.rows_;
    std::vector<std::vector<std::uint32_t>> found(8);
    std::size_t slices = 1;
    // A folder test may stat the folder: worth spreading already over a few thousand rows.
    constexpr std::size_t statThreshold = 4096;
    parallelSlices(
        rows.size(),
        [&](std::size_t slice, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const Row& row = rows[i];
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
    mapping_.swap(other.mapping_);
    std::swap(liveFolderPathBytes_, other.liveFolderPathBytes_);
    std::swap(dead_, other.dead_);
    other.snapshotChecksum_ = snapshotChecksum_.exchange(other.snapshotChecksum_);
}

namespace {

struct SnapshotHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t rowSize;
    std::uint64_t generation;
    std::uint64_t rows;
    std::uint64_t foldedBytes;
    std::uint64_t nameBytes;
    std::uint64_t idSlots;
    std::uint64_t checksum; // XXH3 of everything after the header: rows, folded names, names, name starts
    std::uint64_t ownNames; // the rows whose name differs from its folded form
};
constexpr char snapshotMagic[8] = {'T', 'L', 'N', 'A', 'M', 'E', 'S', '1'};
constexpr std::uint32_t snapshotVersion = 4;
// Rows, folded names, names and name starts each begin at a multiple of this (a multiple of every page
// size), so that each can be mapped on its own with room to grow after it.
constexpr std::uint64_t sectionAlign = 1u << 16;
constexpr std::uint64_t alignedUp(std::uint64_t n) {
    return (n + sectionAlign - 1) / sectionAlign * sectionAlign;
}
struct SnapshotLayout {
    std::uint64_t rowsAt, foldedAt, namesAt, startsAt, size;
};
SnapshotLayout layoutOf(const SnapshotHeader& header) {
    SnapshotLayout layout{};
    layout.rowsAt = alignedUp(sizeof(SnapshotHeader));
    layout.foldedAt = alignedUp(layout.rowsAt + header.rows * header.rowSize);
    layout.namesAt = alignedUp(layout.foldedAt + header.foldedBytes);
    layout.startsAt = alignedUp(layout.namesAt + header.nameBytes);
    layout.size = layout.startsAt + header.ownNames * sizeof(std::uint32_t);
    return layout;
}
// Ids are database row ids: they grow past the number of live rows only through removals. A snapshot
// claiming far more is damaged, and refusing it spares a lookup array of gigabytes.
constexpr std::uint64_t idSlack = 1u << 20;
constexpr std::uint64_t idsPerRow = 64;

// The byte that holds a row's flags, read whole: a scribbled file may hold bits no flag has.
unsigned char flagsOf(const NameTable::Row& row) {
    unsigned char flags = 0;
    std::memcpy(&flags, reinterpret_cast<const char*>(&row) + offsetof(NameTable::Row, tree) + 1, 1);
    return flags;
}
const unsigned knownFlags = [] {
    NameTable::Row row{};
    row.alive = true;
    row.ownName = true;
    return unsigned(flagsOf(row));
}();

bool readHeader(int fd, SnapshotHeader& header) {
    return ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
           std::memcmp(header.magic, snapshotMagic, sizeof header.magic) == 0 &&
           header.version == snapshotVersion;
}

} // namespace

std::optional<std::uint64_t> NameTable::snapshotGeneration(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    SnapshotHeader header{};
    const bool ok = readHeader(fd, header);
    ::close(fd);
    if (!ok) return std::nullopt;
    return header.generation;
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

bool NameTable::save(const QString& path, std::uint64_t generation) const {
    std::shared_lock guard(lock_);
    const QByteArray target = QFile::encodeName(path);
    // One temporary file per process: two processes may write the snapshot at the same moment.
    const QByteArray temporary = target + ".tmp." + QByteArray::number(::getpid());
    std::FILE* file = std::fopen(temporary.constData(), "wb");
    if (!file) return false;
    // Written compacted: only live rows, offsets renumbered.
    std::vector<Row> rows;
    std::vector<std::uint32_t> starts;
    rows.reserve(rows_.size() - dead_);
    std::uint64_t folded = 0, names = 0;
    std::uint32_t highestId = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].alive) continue;
        Row row = rows_[i];
        row.foldedOffset = static_cast<std::uint32_t>(folded);
        folded += foldedAt(i).size();
        if (row.ownName) {
            starts.push_back(static_cast<std::uint32_t>(names));
            names += nameAt(i).size();
        }
        highestId = std::max(highestId, row.idValue());
        rows.push_back(row);
    }
    SnapshotHeader header{};
    std::memcpy(header.magic, snapshotMagic, sizeof header.magic);
    header.version = snapshotVersion;
    header.rowSize = sizeof(Row);
    header.generation = generation;
    header.rows = rows.size();
    header.foldedBytes = folded;
    header.nameBytes = names;
    header.ownNames = starts.size();
    // Only as many id slots as the highest live id needs: the table's own lookup grows with spare room.
    header.idSlots = rows.empty() ? 0 : highestId + 1u;
    XXH3_state_t* hash = XXH3_createState();
    XXH3_64bits_reset(hash);
    // The header goes first with a blank checksum and again at the end with the real one.
    bool ok = hash && std::fwrite(&header, sizeof header, 1, file) == 1;
    const auto put = [&](const void* data, std::size_t bytes) {
        ok = ok && (bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes);
        if (ok && bytes) XXH3_64bits_update(hash, data, bytes);
    };
    const SnapshotLayout layout = layoutOf(header);
    const auto padTo = [&](std::uint64_t offset) { ok = ok && std::fseek(file, long(offset), SEEK_SET) == 0; };
    padTo(layout.rowsAt);
    put(rows.data(), rows.size() * sizeof(Row));
    padTo(layout.foldedAt);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].alive) {
            const std::string_view text = foldedAt(i);
            put(text.data(), text.size());
        }
    padTo(layout.namesAt);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].alive && rows_[i].ownName) {
            const std::string_view text = nameAt(i);
            put(text.data(), text.size());
        }
    padTo(layout.startsAt);
    put(starts.data(), starts.size() * sizeof(std::uint32_t));
    // A seek past the end leaves the gap as zeros once something follows; the last section may be empty.
    ok = ok && std::fflush(file) == 0 && ::ftruncate(::fileno(file), off_t(layout.size)) == 0;
    if (ok) {
        header.checksum = XXH3_64bits_digest(hash);
        snapshotChecksum_ = header.checksum;
        ok = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(&header, sizeof header, 1, file) == 1;
    }
    XXH3_freeState(hash);
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.constData(), target.constData()) != 0) {
        std::remove(temporary.constData());
        return false;
    }
    return true;
}

std::optional<std::uint64_t> NameTable::load(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(sizeof(SnapshotHeader))) {
        ::close(fd);
        return std::nullopt;
    }
    const auto fileSize = static_cast<std::size_t>(status.st_size);
    SnapshotHeader header{};
    bool ok = readHeader(fd, header) && header.rowSize == sizeof(Row) && header.rows < (1ull << 32) &&
              header.foldedBytes < (1ull << 32) && header.nameBytes < (1ull << 32) &&
              header.ownNames <= header.rows && header.idSlots <= header.rows * idsPerRow + idSlack;
    const SnapshotLayout layout = layoutOf(header);
    // Exactly as long as the header says: a cut file (or one with something appended) is refused.
    ok = ok && fileSize == layout.size;
    auto mapping = std::make_shared<Mapping>();
    char* rowsAt = nullptr;
    char* foldedAt = nullptr;
    char* namesAt = nullptr;
    char* startsAt = nullptr;
    const std::size_t rowBytes = header.rows * sizeof(Row);
    const std::size_t startBytes = header.ownNames * sizeof(std::uint32_t);
    if (ok) {
        // Room for additions: address space only, taken as memory page by page as rows are added.
        const auto room = [](std::uint64_t bytes) { return std::size_t(bytes / 4 + (16u << 20)); };
        rowsAt = mapping->map(mapping->regions[0], fd, layout.rowsAt, rowBytes, room(rowBytes));
        foldedAt = mapping->map(mapping->regions[1], fd, layout.foldedAt, header.foldedBytes, room(header.foldedBytes));
        namesAt = mapping->map(mapping->regions[2], fd, layout.namesAt, header.nameBytes, room(header.nameBytes));
        startsAt = mapping->map(mapping->regions[3], fd, layout.startsAt, startBytes, room(startBytes));
    }
    ::close(fd);
    if (!ok || !rowsAt || !foldedAt || !namesAt || !startsAt) return std::nullopt;

    NameTable loaded;
    const auto capacity = [&](int region, std::size_t size) { return mapping->regions[region].reserved / size; };
    loaded.rows_.map(reinterpret_cast<Row*>(rowsAt), header.rows, capacity(0, sizeof(Row)));
    loaded.folded_.map(foldedAt, header.foldedBytes, capacity(1, 1));
    loaded.names_.map(namesAt, header.nameBytes, capacity(2, 1));
    loaded.nameStarts_.map(reinterpret_cast<std::uint32_t*>(startsAt), header.ownNames,
                           capacity(3, sizeof(std::uint32_t)));
    loaded.mapping_ = std::move(mapping);
    loaded.folderPathBudget_ = 16 * fileSize + (1u << 20);

    // The checksum is computed beside the checks below (a future's end waits for it on every way out).
    std::future<bool> checksumMatches = std::async(std::launch::async, [&] {
        XXH3_state_t* hash = XXH3_createState();
        bool same = hash && XXH3_64bits_reset(hash) == XXH_OK &&
                    XXH3_64bits_update(hash, rowsAt, rowBytes) == XXH_OK &&
                    XXH3_64bits_update(hash, foldedAt, header.foldedBytes) == XXH_OK &&
                    XXH3_64bits_update(hash, namesAt, header.nameBytes) == XXH_OK &&
                    XXH3_64bits_update(hash, startsAt, startBytes) == XXH_OK &&
                    XXH3_64bits_digest(hash) == header.checksum;
        XXH3_freeState(hash);
        return same;
    });

    // Never trust offsets from disk blindly: a damaged file is refused, not read past its buffers. Each
    // name runs to where the next begins, so the offsets must start at 0, never go back and stay inside
    // their buffer, and no name may be longer than one the table takes.
    std::uint32_t highestId = 0;
    for (const Row& row : loaded.rows_)
        highestId = std::max(highestId, row.idValue());
    ok = header.idSlots == (header.rows == 0 ? 0 : highestId + std::uint64_t(1));
    if (!ok) return std::nullopt;
    std::vector<std::uint32_t> rowOfId(header.idSlots, 0);
    const auto follows = [](std::uint64_t previous, std::uint64_t next, std::uint64_t end) {
        return next >= previous && next - previous <= maxNameBytes && next <= end;
    };
    std::uint64_t ownNames = 0;
    for (std::size_t i = 0; ok && i < loaded.rows_.size(); ++i) {
        const Row& row = loaded.rows_[i];
        const bool placed = i == 0 ? row.foldedOffset == 0
                                   : follows(loaded.rows_[i - 1].foldedOffset, row.foldedOffset, header.foldedBytes);
        ok = (flagsOf(row) & ~knownFlags) == 0 && row.alive && placed && row.id != 0 && rowOfId[row.id] == 0;
        if (ok) rowOfId[row.id] = static_cast<std::uint32_t>(i + 1);
        ownNames += row.ownName;
    }
    ok = ok && ownNames == header.ownNames &&
         (header.rows == 0 ? header.foldedBytes == 0
                           : follows(loaded.rows_[header.rows - 1].foldedOffset, header.foldedBytes,
                                     header.foldedBytes));
    for (std::size_t k = 0; ok && k < header.ownNames; ++k)
        ok = k == 0 ? loaded.nameStarts_[0] == 0
                    : follows(loaded.nameStarts_[k - 1], loaded.nameStarts_[k], header.nameBytes);
    ok = ok && (header.ownNames == 0
                    ? header.nameBytes == 0
                    : follows(loaded.nameStarts_[header.ownNames - 1], header.nameBytes, header.nameBytes));
    if (!ok) return std::nullopt;
    loaded.rowOfId_ = std::move(rowOfId);
    loaded.indexBlocksFrom(0);
    loaded.indexOwnNames();
    if (!loaded.rebuildFolderPathsLocked() || !checksumMatches.get()) return std::nullopt;
    // The bound is for what the file claims; changes made later are the crawl's own.
    loaded.folderPathBudget_ = SIZE_MAX;
    // A file cut short while it was being checked reads as zeros: refused like any other damage.
    if (loaded.mappingFaulted()) return std::nullopt;
    loaded.snapshotChecksum_ = header.checksum;
    swap(loaded);
    return header.generation;
}

namespace {

struct DeltaHeader {
    char magic[8];
    std::uint64_t generation; // of the snapshot the changes lead on from
    std::uint64_t snapshotChecksum;
};
struct DeltaRecord {
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t payloadBytes;
    std::uint64_t checksum; // XXH3 of the payload
};
constexpr char deltaMagic[8] = {'T', 'L', 'N', 'D', 'E', 'L', 'T', '1'};
// Larger files are not read: the snapshot is due to be written anew long before.
constexpr std::size_t deltaLimit = 256u << 20;

template <typename T> void putValue(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> bool takeValue(const char*& at, const char* end, T& value) {
    if (std::size_t(end - at) < sizeof value) return false;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return true;
}

std::string encodeChanges(const std::vector<NameTable::Change>& changes) {
    std::string out;
    for (const NameTable::Change& change : changes) {
        const NameTable::Entry& entry = change.entry;
        putValue<std::uint8_t>(out, change.remove ? 1 : 0);
        putValue(out, entry.id);
        if (change.remove) continue;
        const auto nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(entry.name.size(), UINT16_MAX));
        const auto foldedLength =
            static_cast<std::uint16_t>(std::min<std::size_t>(entry.folded.size(), UINT16_MAX));
        putValue(out, entry.parent);
        putValue(out, entry.mtime);
        putValue(out, entry.tree);
        putValue(out, nameLength);
        putValue(out, foldedLength);
        out.append(entry.name.data(), nameLength);
        out.append(entry.folded.data(), foldedLength);
    }
    return out;
}

bool decodeChanges(const char* at, const char* end, std::vector<NameTable::Change>& out) {
    while (at < end) {
        NameTable::Change change;
        std::uint8_t remove = 0;
        if (!takeValue(at, end, remove) || remove > 1 || !takeValue(at, end, change.entry.id)) return false;
        change.remove = remove == 1;
        if (!change.remove) {
            std::uint16_t nameLength = 0, foldedLength = 0;
            NameTable::Entry& entry = change.entry;
            if (!takeValue(at, end, entry.parent) || !takeValue(at, end, entry.mtime) ||
                !takeValue(at, end, entry.tree) || !takeValue(at, end, nameLength) ||
                !takeValue(at, end, foldedLength) || std::size_t(end - at) < std::size_t(nameLength) + foldedLength)
                return false;
            entry.name.assign(at, nameLength);
            entry.folded.assign(at + nameLength, foldedLength);
            at += nameLength + foldedLength;
        }
        if (change.entry.id == 0) return false;
        out.push_back(std::move(change));
    }
    return true;
}

// The whole file when it is a delta file of reasonable size; empty otherwise.
std::string readDelta(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= off_t(sizeof(DeltaHeader)) &&
        std::size_t(status.st_size) <= deltaLimit) {
        bytes.resize(std::size_t(status.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (got <= 0) break;
            done += std::size_t(got);
        }
        bytes.resize(done);
    }
    ::close(fd);
    if (bytes.size() < sizeof(DeltaHeader) || std::memcmp(bytes.data(), deltaMagic, sizeof deltaMagic) != 0)
        return {};
    return bytes;
}

// Calls visit(record, payload) for every whole record after the header, in file order.
template <typename Visit> void forEachRecord(const std::string& bytes, Visit&& visit) {
    std::size_t at = sizeof(DeltaHeader);
    while (bytes.size() - at >= sizeof(DeltaRecord)) {
        DeltaRecord record{};
        std::memcpy(&record, bytes.data() + at, sizeof record);
        at += sizeof record;
        // A record being written right now (or cut short) ends the list.
        if (record.payloadBytes > bytes.size() - at) return;
        const char* payload = bytes.data() + at;
        at += record.payloadBytes;
        if (XXH3_64bits(payload, record.payloadBytes) != record.checksum) return;
        if (!visit(record, payload)) return;
    }
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            if (put < 0 && errno == EINTR) continue;
            return false;
        }
        done += std::size_t(put);
    }
    return true;
}

} // namespace

bool NameTable::startDelta(const QString& path, std::uint64_t generation, std::uint64_t snapshotChecksum) {
    DeltaHeader header{};
    std::memcpy(header.magic, deltaMagic, sizeof header.magic);
    header.generation = generation;
    header.snapshotChecksum = snapshotChecksum;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    // Records another process added after the snapshot's generation still lead on from it.
    const std::string old = readDelta(path);
    std::uint64_t at = generation;
    if (!old.empty())
        forEachRecord(old, [&](const DeltaRecord& record, const char* payload) {
            if (record.from == at) {
                bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
                bytes.append(payload, record.payloadBytes);
                at = record.to;
            }
            return true;
        });
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp." + QByteArray::number(::getpid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    if (::close(fd) != 0 || !ok || std::rename(temporary.constData(), target.constData()) != 0) {
        std::remove(temporary.constData());
        return false;
    }
    return true;
}

bool NameTable::appendDelta(const QString& path, std::uint64_t from, std::uint64_t to,
                            const std::vector<Change>& changes) {
    // Only onto a file a snapshot began: without one there is nothing the changes could lead on from.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const std::string payload = encodeChanges(changes);
    DeltaRecord record{from, to, payload.size(), XXH3_64bits(payload.data(), payload.size())};
    std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
    bytes += payload;
    const bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

std::size_t NameTable::deltaBytes(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? std::size_t(status.st_size) : 0;
}

bool NameTable::deltaHoldsRecords(const QString& path) {
    return deltaBytes(path) > sizeof(DeltaHeader);
}

bool NameTable::applyDelta(const QString& path, std::uint64_t from, std::uint64_t until) {
    if (from == until) return true;
    const std::string bytes = readDelta(path);
    if (bytes.empty()) return false;
    DeltaHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.generation > from || header.snapshotChecksum != snapshotChecksum_ || snapshotChecksum_ == 0)
        return false;
    // Generations only grow: records are followed from the snapshot's to the wanted one.
    std::uint64_t at = header.generation;
    std::vector<Change> changes;
    bool damaged = false;
    forEachRecord(bytes, [&](const DeltaRecord& record, const char* payload) {
        if (record.from != at || record.to <= record.from) return true;
        if (!decodeChanges(payload, payload + record.payloadBytes, changes)) {
            damaged = true;
            return false;
        }
        at = record.to;
        return at != until;
    });
    if (damaged || at != until || header.generation != from) return false;
    // Ids must stay in the range a table of this size can hold, as for the snapshot itself.
    for (const Change& change : changes)
        if (change.entry.id > rowOfId_.size() + idSlack + changes.size() * idsPerRow) return false;
    apply(changes);
    return true;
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
    rowOfId_.shrink_to_fit();
    blockRow_.shrink_to_fit();
    folderPaths_.shrink_to_fit();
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
    rowOfId_.clear();
    blockRow_.clear();
    folderPaths_.clear();
    folderPathOf_.clear();
    liveFolderPathBytes_ = 0;
    dead_ = 0;
}

std::size_t NameTable::memoryBytes() const {
    std::shared_lock guard(lock_);
    return folded_.ownedBytes() + folded_.mappedBytes() + names_.ownedBytes() + names_.mappedBytes() +
           nameStarts_.ownedBytes() + nameStarts_.mappedBytes() + rows_.ownedBytes() + rows_.mappedBytes() +
           (rowOfId_.capacity() + blockRow_.capacity() + ownNamesBefore_.capacity()) * sizeof(std::uint32_t) +
           ownNameBits_.capacity() * sizeof(std::uint64_t) + folderPaths_.capacity() + folderPathOf_.bytes();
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
    if (row.tree & ContentTypes::folder) addFolderPathLocked(rows_.size() - 1, 0);
    if (rowOfId_.size() <= entry.id)
        rowOfId_.resize(std::max<std::size_t>(entry.id + 1, rowOfId_.size() * 3 / 2), 0);
    rowOfId_[entry.id] = static_cast<std::uint32_t>(rows_.size());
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
    rowOfId_[id] = 0;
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
    if (length > maxPathBytes || folderPaths_.size() + length > folderPathBudget_) {
        pathTooLong_ = true;
        return false;
    }
    // Built in place from the parent's path, which lies in the same buffer: room first, then copy.
    const std::size_t offset = folderPaths_.size();
    folderPaths_.resize(offset + length);
    char* out = folderPaths_.data() + offset;
    if (row.parent != 0) {
        std::memcpy(out, folderPaths_.data() + parentOffset, parentLength);
        out[parentLength] = '/';
        out += parentLength + 1;
    }
    std::memcpy(out, name.data(), name.size());
    folderPathOf_.set(row.id, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length));
    liveFolderPathBytes_ += length;
    return true;
}

bool NameTable::rebuildFolderPathsLocked() {
    folderPaths_.clear();
    folderPathOf_.clear();
    liveFolderPathBytes_ = 0;
    // A folder whose parent chain is broken is only left out of results; one whose path is too long
    // means damage.
    pathTooLong_ = false;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].alive && (rows_[i].tree & ContentTypes::folder)) addFolderPathLocked(i, 0);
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
        rows.push_back(row);
        rowOfId_[row.id] = static_cast<std::uint32_t>(rows.size());
    }
    folded_.adopt(std::move(folded));
    names_.adopt(std::move(names));
    nameStarts_.adopt(std::move(starts));
    rows_.adopt(std::move(rows));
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
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.id != 0) set(slot.id, slot.offset, slot.length);
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(id);
    while (slots_[i].id != 0 && slots_[i].id != id)
        i = (i + 1) & mask;
    if (slots_[i].id == 0) ++used_;
    slots_[i] = {id, offset, length};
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
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = Slot{};
    --used_;
    return length;
}

void NameTable::FolderSlots::clear() {
    slots_.clear();
    used_ = 0;
}

void NameTable::FolderSlots::swap(FolderSlots& other) {
    slots_.swap(other.slots_);
    std::swap(used_, other.used_);
}
