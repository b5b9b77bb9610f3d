#pragma once

#include "Platform/FileIndex/LikeMatcher.h"
#include "Platform/FileIndex/PathList.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class SnapshotMapping;

// The in-memory side of the file index: per item its id, parent, name, folded name, modification time and
// content-type tree, with the folded names in one contiguous buffer so that a name query is a parallel
// memmem over it (a few milliseconds for a million names, where an SQL scan or an FTS trigram query needs
// tens). The database stays the durable store; the writer applies each committed batch here.
//
// Threads: any number of readers (views) at once; apply() takes the table exclusively for the length of
// one batch.
class NameTable {
public:
    struct Entry {
        std::uint32_t id = 0;
        std::uint32_t parent = 0; // 0 for a root
        std::string name;         // as on disk (UTF-8 bytes); for a root its full path
        std::string folded;
        double mtime = 0;
        std::uint8_t tree = 0;
    };
    struct Change {
        bool remove = false;
        Entry entry; // for a removal only entry.id counts
    };

    // 22 bytes, packed: a row per item is most of the snapshot and of the memory it maps. A folded name
    // runs from its offset to the next row's; the name as on disk is kept apart only when it differs
    // from the folded one (most names are lower-case already).
    struct __attribute__((packed, aligned(2))) Row {
        std::uint32_t id;
        std::uint32_t parent;
        std::uint32_t foldedOffset;
        double mtime;
        std::uint8_t tree;
        bool alive : 1;
        bool ownName : 1; // the name differs from the folded one and lies in the names buffer

        // A row lies at any even address, so its 4- and 8-byte fields may be misaligned: reading one as
        // a value is fine, but a reference to it (push_back, std::max, a const& parameter) is undefined.
        // Where a reference would be formed, this copy is used.
        std::uint32_t idValue() const { return field<std::uint32_t>(offsetof(Row, id)); }

    private:
        template <typename T> T field(std::size_t offset) const {
            T value;
            std::memcpy(&value, reinterpret_cast<const char*>(this) + offset, sizeof value);
            return value;
        }
    };

    // A consistent read of the table; holds it shared while it lives.
    class View {
    public:
        explicit View(const NameTable& table);
        std::span<const Row> rows() const { return {table_.rows_.data(), table_.rows_.size()}; }
        std::string_view folded(const Row& row) const { return table_.foldedAt(indexOf(row)); }
        std::string_view name(const Row& row) const { return table_.nameAt(indexOf(row)); }
        const Row* rowForId(std::uint32_t id) const {
            if (id >= table_.rowOfId_.size() || table_.rowOfId_[id] == 0) return nullptr;
            return &table_.rows_[table_.rowOfId_[id] - 1];
        }
        // The full path of an item, built from its parents; empty when a link is missing.
        std::string path(const Row& row) const;
        // The paths of these rows (indexes into rows()), in their order, built in parallel when many.
        QStringList paths(const std::vector<std::uint32_t>& rowIndexes) const;
        PathList pathList(const std::vector<std::uint32_t>& rowIndexes) const;
        // True when a proper ancestor of the row is one of the folder ids (sorted).
        bool isBelow(const Row& row, const std::vector<std::uint32_t>& folderIds) const;
        std::size_t aliveCount() const { return table_.rows_.size() - table_.dead_; }

        // Rows (alive) whose folded name the pattern matches and that `accept` takes, in table order.
        // The scan runs in parallel; `accept` must only read.
        std::vector<std::uint32_t> scan(const LikeMatcher& pattern,
                                        const std::function<bool(const Row&)>& accept) const;
        // The paths of the rows scan() finds, in the same order; the paths are built by the thread that found
        // the rows, in the same pass.
        PathList scanPaths(const LikeMatcher& pattern, const std::function<bool(const Row&)>& accept) const;
        // Every alive row that `accept` takes, in table order, in parallel.
        std::vector<std::uint32_t> filter(const std::function<bool(const Row&)>& accept) const;
        // The paths of the alive rows whose folded name begins with `prefix` and that `accept` takes, in
        // table order, in parallel; `accept` is only asked about rows with the prefix.
        PathList prefixPaths(const std::string& prefix, const std::function<bool(const Row&)>& accept) const;
        // The ids of the folders (with a known path) that `accept` takes, given the folder's full path; in
        // parallel, so `accept` may wait on the kernel.
        std::vector<std::uint32_t>
        filterFolders(const std::function<bool(const Row&, std::string_view path)>& accept) const;
        std::optional<std::string_view> folderPath(std::uint32_t id) const {
            return table_.folderPathLocked(id);
        }
        // The indexes into rows() of every folder row, in table order (removed ones included: check alive).
        std::span<const std::uint32_t> folderRows() const {
            return {table_.folderRows_.data(), table_.folderRows_.size()};
        }

    private:
        // Rows are only ever handed out from the table, so a row's place follows from its address.
        std::size_t indexOf(const Row& row) const { return static_cast<std::size_t>(&row - table_.rows_.data()); }
        bool appendPath(const Row& row, std::string& out, std::vector<const Row*>& chain) const;
        // Scans the rows [begin, end) of the table for the pattern into `out`.
        void scanSlice(const LikeMatcher& pattern, const std::function<bool(const Row&)>& accept,
                       std::size_t begin, std::size_t end, std::vector<std::uint32_t>& out) const;
        // Appends the path of each row to `out`; a row whose folder is unknown is left out.
        void appendPaths(const std::uint32_t* rowIndexes, std::size_t count, PathList& out) const;
        // The row whose folded name holds the byte at this offset.
        std::size_t rowAt(std::uint32_t offset, std::size_t from) const;

        const NameTable& table_;
        std::shared_lock<std::shared_mutex> guard_;
    };

    View view() const { return View(*this); }
    void apply(const std::vector<Change>& changes);
    void clear();
    // Drops removed rows and spare capacity: after a first build the buffers hold up to twice their size.
    void shrink();
    // Exchanges the contents of two tables (a table built aside replaces this one in one step).
    void swap(NameTable& other);

    // Saved to and loaded from a snapshot file by NameTableSnapshot.
    // True while the table reads from a mapped snapshot (nothing of it copied into memory of its own).
    bool isMapped() const;
    // True when the mapped file was cut short under the table (by another program: this one only ever
    // replaces it). The pages past the cut read as zeros instead of ending the process, so the table may
    // have lost rows; the owner loads it anew.
    bool mappingFaulted() const;
    // The checksum of the snapshot this table last wrote or loaded (0 for none): names it in its delta file.
    std::uint64_t snapshotChecksum() const { return snapshotChecksum_; }
    // While on, every applied change is also kept, for the delta; the journal is given up (nullopt) once
    // it grows past what a delta should carry.
    void setJournaling(bool on);
    std::optional<std::vector<Change>> takeJournal();
    std::size_t memoryBytes() const;

private:
    // An array that either lives in the mapped snapshot or in a vector of its own. A mapped array is a
    // private (copy-on-write) mapping of its part of the file with address room reserved after it: a
    // change writes into the few pages it touches, an addition goes into the room, and only these pages
    // become the process's own memory. Past the room, the array is copied into a vector.
    template <typename T> class Buffer {
    public:
        const T* data() const { return mapped_ ? mapped_ : owned_.data(); }
        std::size_t size() const { return mapped_ ? mappedSize_ : owned_.size(); }
        bool empty() const { return size() == 0; }
        const T& operator[](std::size_t i) const { return data()[i]; }
        const T* begin() const { return data(); }
        const T* end() const { return data() + size(); }
        std::size_t ownedBytes() const { return owned_.capacity() * sizeof(T); }
        std::size_t mappedBytes() const { return mapped_ ? mappedSize_ * sizeof(T) : 0; }
        void map(T* data, std::size_t size, std::size_t capacity) {
            owned_ = {};
            mapped_ = data;
            mappedSize_ = size;
            mappedCapacity_ = capacity;
        }
        T& at(std::size_t i) { return mapped_ ? mapped_[i] : owned_[i]; }
        bool isMapped() const { return mapped_ != nullptr; }
        void append(const T* values, std::size_t count) {
            if (mapped_ && mappedSize_ + count <= mappedCapacity_) {
                std::memcpy(static_cast<void*>(mapped_ + mappedSize_), values, count * sizeof(T));
                mappedSize_ += count;
                return;
            }
            std::vector<T>& out = own();
            out.insert(out.end(), values, values + count);
        }
        // The writable vector, copied out of the mapping the first time.
        std::vector<T>& own() {
            if (mapped_) {
                owned_.reserve(mappedSize_ + mappedSize_ / 8 + 64);
                owned_.assign(mapped_, mapped_ + mappedSize_);
                mapped_ = nullptr;
                mappedSize_ = 0;
                mappedCapacity_ = 0;
            }
            return owned_;
        }
        void adopt(std::vector<T>&& values) {
            owned_ = std::move(values);
            mapped_ = nullptr;
            mappedSize_ = 0;
            mappedCapacity_ = 0;
        }
        void swap(Buffer& other) {
            owned_.swap(other.owned_);
            std::swap(mapped_, other.mapped_);
            std::swap(mappedSize_, other.mappedSize_);
            std::swap(mappedCapacity_, other.mappedCapacity_);
        }

    private:
        std::vector<T> owned_;
        T* mapped_ = nullptr;
        std::size_t mappedSize_ = 0;
        std::size_t mappedCapacity_ = 0;
    };

    void insertLocked(const Entry& entry);
    void removeLocked(std::uint32_t id);
    void compactLocked();

    mutable std::shared_mutex lock_;
    Buffer<char> folded_; // every folded name, one after the other in row order
    Buffer<char> names_;  // the names that differ from their folded form, in row order
    Buffer<std::uint32_t> nameStarts_; // where each of them begins in names_
    Buffer<Row> rows_;                    // in buffer order, removed rows stay as tombstones until compaction
    // Which rows have a name of their own, a bit per row, with the count of such rows before each word of
    // bits: a row's name is found with a popcount instead of an offset in every row.
    std::vector<std::uint64_t> ownNameBits_;
    std::vector<std::uint32_t> ownNamesBefore_;
    void markOwnName(std::size_t row, bool own);
    void indexOwnNames();
    // Longer names are cut when added and refused in a snapshot (no file name comes near it).
    static constexpr std::size_t maxNameBytes = UINT16_MAX;

    // A name ends where the next begins. The offsets were checked when the snapshot was loaded, but a
    // file cut short under the mapping reads as zeros afterwards: a name is then held to what a row can
    // describe, and one that would end before it begins is empty.
    std::size_t foldedEnd(std::size_t row) const {
        const std::size_t begin = rows_[row].foldedOffset;
        const std::size_t end = row + 1 < rows_.size() ? rows_[row + 1].foldedOffset : folded_.size();
        return std::clamp(end, begin, begin + maxNameBytes);
    }
    std::string_view foldedAt(std::size_t row) const {
        const std::size_t begin = rows_[row].foldedOffset;
        return {folded_.data() + begin, foldedEnd(row) - begin};
    }
    std::string_view nameAt(std::size_t row) const {
        if (!rows_[row].ownName) return foldedAt(row);
        const std::size_t word = row >> 6;
        const std::size_t rank =
            ownNamesBefore_[word] +
            static_cast<std::size_t>(__builtin_popcountll(ownNameBits_[word] & ((std::uint64_t(1) << (row & 63)) - 1)));
        const std::size_t begin = nameStarts_[rank];
        const std::size_t end = rank + 1 < nameStarts_.size() ? nameStarts_[rank + 1] : names_.size();
        return {names_.data() + begin, std::clamp(end, begin, begin + maxNameBytes) - begin};
    }
    friend class NameTableSnapshot;
    std::shared_ptr<const SnapshotMapping> mapping_; // the snapshot file the buffers may point into
    mutable std::atomic<std::uint64_t> snapshotChecksum_{0};
    std::mutex journalLock_;
    static constexpr std::size_t journalLimit = 100000;
    bool journaling_ = false;
    bool journalOverflowed_ = false;
    std::vector<Change> journal_;
    Buffer<std::uint32_t> rowOfId_; // id → row + 1, 0 for none; kept in a snapshot as it is
    // For every 256 bytes of folded_, the row holding its first byte: a scan hit finds its row with a few
    // steps forward instead of a binary search over all rows (which costs a cache miss per step).
    std::vector<std::uint32_t> blockRow_;
    static constexpr int blockShift = 8;
    void indexBlocksFrom(std::size_t firstRow);
    // The full path of every folder, so that a match's path is its folder's path and its name: results
    // are built without walking up the tree (a cache miss per level).
    Buffer<char> folderPaths_;
    // Folder id → where its path lies in folderPaths_. Open addressing with linear probing: a lookup costs
    // one cache miss where a node-based map costs two or three, once per result.
    // Kept in a snapshot as it is in memory and used in place from the mapping: a start builds nothing.
    class FolderSlots {
    public:
        struct Slot {
            std::uint32_t id = 0; // 0 marks a free slot (item ids start at 1)
            std::uint32_t offset = 0;
            std::uint32_t length = 0;
        };
        const Slot* find(std::uint32_t id) const;
        void set(std::uint32_t id, std::uint32_t offset, std::uint32_t length);
        // The length of the erased path, 0 when there was none.
        std::uint32_t erase(std::uint32_t id);
        void clear();
        void swap(FolderSlots& other);
        std::size_t bytes() const { return slots_.ownedBytes() + slots_.mappedBytes(); }
        std::span<const Slot> slots() const { return {slots_.data(), slots_.size()}; }
        // Takes slots from a snapshot as they are (the caller checks them).
        void map(Slot* slots, std::size_t size, std::size_t capacity) {
            slots_.map(slots, size, capacity);
            used_ = std::size_t(
                std::count_if(slots, slots + size, [](const Slot& slot) { return slot.id != 0; }));
        }
        std::size_t used() const { return used_; }

    private:
        std::size_t home(std::uint32_t id) const { return (id * 2654435761u) & (slots_.size() - 1); }
        Buffer<Slot> slots_;
        std::size_t used_ = 0;
    };
    FolderSlots folderPathOf_;
    // Every folder row's index, in table order: the folder checks go through these instead of every row.
    Buffer<std::uint32_t> folderRows_;
    std::size_t liveFolderPathBytes_ = 0;
    std::optional<std::string_view> folderPathLocked(std::uint32_t id) const;
    bool addFolderPathLocked(std::size_t row, int depth);
    // False when a folder's path is longer than any the crawl can have seen: a folder it listed has a
    // path below PATH_MAX, its entries one name more.
    bool rebuildFolderPathsLocked();
    static constexpr std::size_t maxPathBytes = 4096 + 256;
    // For a snapshot mapped in place: checks its rows (all alive, each name running from its offset to the
    // next row's), its name starts and its id lookup (every row found at its id, and nothing else), and
    // builds the other per-row lookups from the rows, in parallel slices. False when they are not what a
    // saved table holds.
    bool indexMappedRowsLocked();
    // For a snapshot mapped in place, after indexMappedRowsLocked(): checks the folder tables against the
    // rows, so that they answer what rebuildFolderPathsLocked() would have built: the folder rows are
    // exactly the folder rows, each path is its parent's path, '/' and its name (a root's is its name),
    // each id is found at its slot, and a folder is left without a path only when its parent has none.
    bool checkMappedFoldersLocked();
    bool pathTooLong_ = false;
    std::size_t dead_ = 0;
};
