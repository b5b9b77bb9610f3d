#include "Platform/FileIndex/NameTableSnapshot.h"

#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/FileIndex/SnapshotMapping.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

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
    std::uint64_t checksum; // XXH3 of every section after the header, in their order
    std::uint64_t ownNames; // the rows whose name differs from its folded form
    std::uint64_t folderRows;
    std::uint64_t folderPathBytes;
    std::uint64_t folderSlots;
};
constexpr char snapshotMagic[8] = {'T', 'L', 'N', 'A', 'M', 'E', 'S', '1'};
// 5: the folder tables (folder rows, paths, path slots) and the id lookup are kept as they are in memory.
constexpr std::uint32_t snapshotVersion = 5;
// Every section begins at a multiple of this (a multiple of every page size), so that each can be mapped
// on its own with room to grow after it.
constexpr std::uint64_t sectionAlign = 1u << 16;
constexpr std::uint64_t alignedUp(std::uint64_t n) {
    return (n + sectionAlign - 1) / sectionAlign * sectionAlign;
}
// A folder path slot: id, offset and length (checked against the table's own type where it is used).
constexpr std::uint64_t slotBytes = 12;
struct SnapshotLayout {
    std::uint64_t rowsAt, foldedAt, namesAt, startsAt, folderRowsAt, folderPathsAt, folderSlotsAt, idsAt,
        size;
};
SnapshotLayout layoutOf(const SnapshotHeader& header) {
    SnapshotLayout layout{};
    layout.rowsAt = alignedUp(sizeof(SnapshotHeader));
    layout.foldedAt = alignedUp(layout.rowsAt + header.rows * header.rowSize);
    layout.namesAt = alignedUp(layout.foldedAt + header.foldedBytes);
    layout.startsAt = alignedUp(layout.namesAt + header.nameBytes);
    layout.folderRowsAt = alignedUp(layout.startsAt + header.ownNames * sizeof(std::uint32_t));
    layout.folderPathsAt = alignedUp(layout.folderRowsAt + header.folderRows * sizeof(std::uint32_t));
    layout.folderSlotsAt = alignedUp(layout.folderPathsAt + header.folderPathBytes);
    layout.idsAt = alignedUp(layout.folderSlotsAt + header.folderSlots * slotBytes);
    layout.size = layout.idsAt + header.idSlots * sizeof(std::uint32_t);
    return layout;
}
// Ids are database row ids: they grow past the number of live rows only through removals. A snapshot
// claiming far more is damaged, and refusing it spares a lookup array of gigabytes.
constexpr std::uint64_t idSlack = 1u << 20;
constexpr std::uint64_t idsPerRow = 64;

bool readHeader(int fd, SnapshotHeader& header) {
    return ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
           std::memcmp(header.magic, snapshotMagic, sizeof header.magic) == 0 &&
           header.version == snapshotVersion;
}

} // namespace

std::optional<std::uint64_t> NameTableSnapshot::generation(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    SnapshotHeader header{};
    const bool ok = readHeader(fd, header);
    ::close(fd);
    if (!ok) return std::nullopt;
    return header.generation;
}

bool NameTableSnapshot::save(const NameTable& table, const QString& path, std::uint64_t generation) {
    using Slot = NameTable::FolderSlots::Slot;
    static_assert(sizeof(Slot) == slotBytes);
    std::shared_lock guard(table.lock_);
    const QByteArray target = QFile::encodeName(path);
    // One temporary file per process: two processes may write the snapshot at the same moment.
    const QByteArray temporary = target + ".tmp." + QByteArray::number(::getpid());
    std::FILE* file = std::fopen(temporary.constData(), "wb");
    if (!file) return false;
    // Written compacted: only live rows, offsets renumbered.
    std::vector<NameTable::Row> rows;
    std::vector<std::uint32_t> starts, folderRows;
    rows.reserve(table.rows_.size() - table.dead_);
    std::uint64_t folded = 0, names = 0;
    std::uint32_t highestId = 0;
    for (std::size_t i = 0; i < table.rows_.size(); ++i) {
        if (!table.rows_[i].alive) continue;
        NameTable::Row row = table.rows_[i];
        row.foldedOffset = static_cast<std::uint32_t>(folded);
        folded += table.foldedAt(i).size();
        if (row.ownName) {
            starts.push_back(static_cast<std::uint32_t>(names));
            names += table.nameAt(i).size();
        }
        highestId = std::max(highestId, row.idValue());
        if (row.tree & ContentTypes::folder) folderRows.push_back(static_cast<std::uint32_t>(rows.size()));
        rows.push_back(row);
    }
    // The folder path slots as they are (ids stay, so every slot keeps its place), their paths packed.
    const std::span<const Slot> tableSlots = table.folderPathOf_.slots();
    std::vector<Slot> slots(tableSlots.begin(), tableSlots.end());
    std::uint64_t pathBytes = 0;
    for (Slot& slot : slots) {
        if (slot.id == 0) continue;
        slot.offset = static_cast<std::uint32_t>(pathBytes);
        pathBytes += slot.length;
    }
    SnapshotHeader header{};
    std::memcpy(header.magic, snapshotMagic, sizeof header.magic);
    header.version = snapshotVersion;
    header.rowSize = sizeof(NameTable::Row);
    header.generation = generation;
    header.rows = rows.size();
    header.foldedBytes = folded;
    header.nameBytes = names;
    header.ownNames = starts.size();
    header.folderRows = folderRows.size();
    header.folderPathBytes = pathBytes;
    header.folderSlots = slots.size();
    // Only as many id slots as the highest live id needs: the table's own lookup grows with spare room.
    header.idSlots = rows.empty() ? 0 : highestId + 1u;
    std::vector<std::uint32_t> rowOfId(header.idSlots, 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rowOfId[rows[i].idValue()] = static_cast<std::uint32_t>(i + 1);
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
    put(rows.data(), rows.size() * sizeof(NameTable::Row));
    padTo(layout.foldedAt);
    for (std::size_t i = 0; i < table.rows_.size(); ++i)
        if (table.rows_[i].alive) {
            const std::string_view text = table.foldedAt(i);
            put(text.data(), text.size());
        }
    padTo(layout.namesAt);
    for (std::size_t i = 0; i < table.rows_.size(); ++i)
        if (table.rows_[i].alive && table.rows_[i].ownName) {
            const std::string_view text = table.nameAt(i);
            put(text.data(), text.size());
        }
    padTo(layout.startsAt);
    put(starts.data(), starts.size() * sizeof(std::uint32_t));
    padTo(layout.folderRowsAt);
    put(folderRows.data(), folderRows.size() * sizeof(std::uint32_t));
    padTo(layout.folderPathsAt);
    for (const Slot& slot : tableSlots)
        if (slot.id != 0) put(table.folderPaths_.data() + slot.offset, slot.length);
    padTo(layout.folderSlotsAt);
    put(slots.data(), slots.size() * sizeof(Slot));
    padTo(layout.idsAt);
    put(rowOfId.data(), rowOfId.size() * sizeof(std::uint32_t));
    // A seek past the end leaves the gap as zeros once something follows; the last section may be empty.
    ok = ok && std::fflush(file) == 0 && ::ftruncate(::fileno(file), off_t(layout.size)) == 0;
    if (ok) {
        header.checksum = XXH3_64bits_digest(hash);
        table.snapshotChecksum_ = header.checksum;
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

std::optional<std::uint64_t> NameTableSnapshot::load(NameTable& table, const QString& path) {
    using Slot = NameTable::FolderSlots::Slot;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(sizeof(SnapshotHeader))) {
        ::close(fd);
        return std::nullopt;
    }
    const auto fileSize = static_cast<std::size_t>(status.st_size);
    SnapshotHeader header{};
    bool ok = readHeader(fd, header) && header.rowSize == sizeof(NameTable::Row) &&
              header.rows < (1ull << 32) && header.foldedBytes < (1ull << 32) &&
              header.nameBytes < (1ull << 32) && header.ownNames <= header.rows &&
              header.idSlots <= header.rows * idsPerRow + idSlack && header.folderRows <= header.rows &&
              header.folderPathBytes < (1ull << 32) && header.folderSlots < (1ull << 32);
    const SnapshotLayout layout = layoutOf(header);
    // Exactly as long as the header says: a cut file (or one with something appended) is refused.
    ok = ok && fileSize == layout.size;
    // The folder paths are bounded by the rest of the file: a small crafted file of deeply chained folders
    // would otherwise have every later rebuild of them claim hundreds of megabytes.
    ok = ok && header.folderPathBytes <= 16 * (fileSize - header.folderPathBytes) + (1u << 20);
    auto mapping = std::make_shared<SnapshotMapping>();
    struct Section {
        std::uint64_t at, bytes;
        char* data = nullptr;
    };
    Section sections[8] = {{layout.rowsAt, header.rows * sizeof(NameTable::Row)},
                           {layout.foldedAt, header.foldedBytes},
                           {layout.namesAt, header.nameBytes},
                           {layout.startsAt, header.ownNames * sizeof(std::uint32_t)},
                           {layout.folderRowsAt, header.folderRows * sizeof(std::uint32_t)},
                           {layout.folderPathsAt, header.folderPathBytes},
                           {layout.folderSlotsAt, header.folderSlots * sizeof(Slot)},
                           {layout.idsAt, header.idSlots * sizeof(std::uint32_t)}};
    // Room for additions: address space only, taken as memory page by page as rows are added.
    const auto room = [](std::uint64_t bytes) { return std::size_t(bytes / 4 + (16u << 20)); };
    for (int i = 0; ok && i < 8; ++i) {
        sections[i].data =
            mapping->map(mapping->regions[i], fd, sections[i].at, sections[i].bytes, room(sections[i].bytes));
        ok = sections[i].data != nullptr;
    }
    ::close(fd);
    if (!ok) return std::nullopt;

    // The checksum is computed beside the checks below (a future's end waits for it on every way out).
    std::future<bool> checksumMatches = std::async(std::launch::async, [&] {
        XXH3_state_t* hash = XXH3_createState();
        bool same = hash && XXH3_64bits_reset(hash) == XXH_OK;
        for (const Section& section : sections)
            same = same && XXH3_64bits_update(hash, section.data, section.bytes) == XXH_OK;
        same = same && XXH3_64bits_digest(hash) == header.checksum;
        XXH3_freeState(hash);
        return same;
    });

    NameTable loaded;
    const auto capacity = [&](int region, std::size_t size) {
        return mapping->regions[region].reserved / size;
    };
    loaded.rows_.map(reinterpret_cast<NameTable::Row*>(sections[0].data), header.rows,
                     capacity(0, sizeof(NameTable::Row)));
    loaded.folded_.map(sections[1].data, header.foldedBytes, capacity(1, 1));
    loaded.names_.map(sections[2].data, header.nameBytes, capacity(2, 1));
    loaded.nameStarts_.map(reinterpret_cast<std::uint32_t*>(sections[3].data), header.ownNames,
                           capacity(3, sizeof(std::uint32_t)));
    loaded.folderRows_.map(reinterpret_cast<std::uint32_t*>(sections[4].data), header.folderRows,
                           capacity(4, sizeof(std::uint32_t)));
    loaded.folderPaths_.map(sections[5].data, header.folderPathBytes, capacity(5, 1));
    loaded.folderPathOf_.map(reinterpret_cast<Slot*>(sections[6].data), header.folderSlots,
                             capacity(6, sizeof(Slot)));
    loaded.rowOfId_.map(reinterpret_cast<std::uint32_t*>(sections[7].data), header.idSlots,
                        capacity(7, sizeof(std::uint32_t)));
    loaded.mapping_ = std::move(mapping);

    // Never trust offsets from disk blindly: a damaged file is refused, not read past its buffers. The id
    // lookup and the folder tables are used as they lie in the file once they are found to say what the
    // rows say; the smaller lookups are built from the rows.
    ok = loaded.indexMappedRowsLocked();
    ok = ok && loaded.checkMappedFoldersLocked();
    if (!checksumMatches.get() || !ok) return std::nullopt;
    // A file cut short while it was being checked reads as zeros: refused like any other damage.
    if (loaded.mappingFaulted()) return std::nullopt;
    loaded.snapshotChecksum_ = header.checksum;
    table.swap(loaded);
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

bool NameTableSnapshot::startDelta(const QString& path, std::uint64_t generation, std::uint64_t snapshotChecksum) {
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

bool NameTableSnapshot::appendDelta(const QString& path, std::uint64_t from, std::uint64_t to,
                            const std::vector<NameTable::Change>& changes) {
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

std::size_t NameTableSnapshot::deltaBytes(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? std::size_t(status.st_size) : 0;
}

bool NameTableSnapshot::deltaHoldsRecords(const QString& path) {
    return deltaBytes(path) > sizeof(DeltaHeader);
}

bool NameTableSnapshot::applyDelta(NameTable& table, const QString& path, std::uint64_t from, std::uint64_t until) {
    if (from == until) return true;
    const std::string bytes = readDelta(path);
    if (bytes.empty()) return false;
    DeltaHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.generation > from || header.snapshotChecksum != table.snapshotChecksum_ || table.snapshotChecksum_ == 0)
        return false;
    // Generations only grow: records are followed from the snapshot's to the wanted one.
    std::uint64_t at = header.generation;
    std::vector<NameTable::Change> changes;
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
    for (const NameTable::Change& change : changes)
        if (change.entry.id > table.rowOfId_.size() + idSlack + changes.size() * idsPerRow) return false;
    table.apply(changes);
    return true;
}
