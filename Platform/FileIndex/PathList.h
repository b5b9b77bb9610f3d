#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Matching paths held compactly: each folder's path once as UTF-8 bytes, and per entry its folder and its
// name as UTF-8 bytes. A large answer costs a few bytes per entry instead of a string each; full paths are
// built only for the entries a caller picks. Entries of one folder that follow each other share it, so a
// reader can do per-folder work once per run (compare folder() with the previous entry's).
class PathList {
public:
    static constexpr int noFolder = -1;

    // Splits each path at its last "/"; entries of consecutive paths in the same folder share it.
    static PathList fromPaths(const QStringList& paths);

    void reserve(std::size_t entries) { entries_.reserve(entries); }
    // Room for this many more entries, folders and bytes of their paths and names.
    void reserve(std::size_t entries, std::size_t folders, std::size_t folderBytes, std::size_t nameBytes) {
        entries_.reserve(entries_.size() + entries);
        folders_.reserve(folders_.size() + folders);
        folderBytes_.reserve(folderBytes);
        nameBytes_.reserve(nameBytes);
    }
    // Adds a folder (its path without the closing "/") for the entries that follow; returns its number.
    int addFolder(std::string_view path);
    // Adds an entry in `folder` (or noFolder: the name is the whole path).
    void add(int folder, std::string_view name);
    // Moves the entries of `other` behind these, taking over its buffers.
    void append(PathList&& other);
    // The entries of all parts, in their order; the parts' buffers of names and folder paths are taken
    // over, not copied.
    static PathList joined(std::vector<PathList>& parts);

    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    int folder(int index) const { return entries_[static_cast<std::size_t>(index)].folder; }
    std::string_view folderPath(int folder) const {
        const Span& span = folders_[static_cast<std::size_t>(folder)];
        return folderBytes_.at(span.offset, span.length);
    }
    std::string_view name(int index) const {
        const Entry& entry = entries_[static_cast<std::size_t>(index)];
        return nameBytes_.at(entry.nameOffset, entry.nameLength);
    }
    // The full path; file names are bytes, read as UTF-8, with the bytes of a name that is not valid
    // UTF-8 kept as FileName::decode keeps them.
    QString path(int index) const;
    QStringList toStringList() const;

private:
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Entry {
        std::int32_t folder;
        std::uint32_t nameOffset;
        std::uint32_t nameLength;
    };
    // Bytes addressed by one offset across the buffers of the lists appended: an appended list's buffers
    // are taken over as they are, not copied behind the others (a large answer comes in a part per
    // thread). Only the last buffer grows.
    class Bytes {
    public:
        std::size_t size() const { return starts_.empty() ? 0 : starts_.back() + chunks_.back().size(); }
        std::string_view at(std::size_t offset, std::size_t length) const {
            if (length == 0) return {};
            std::size_t chunk = starts_.size() - 1;
            while (chunk > 0 && starts_[chunk] > offset)
                --chunk;
            return std::string_view(chunks_[chunk]).substr(offset - starts_[chunk], length);
        }
        void append(std::string_view bytes) { last() += bytes; }
        void reserve(std::size_t more) { last().reserve(last().size() + more); }
        // Takes over the buffers of `other`, whose offsets then count from this one's size.
        void take(Bytes&& other) {
            const std::size_t shift = size();
            for (std::size_t i = 0; i < other.chunks_.size(); ++i) {
                if (other.chunks_[i].empty()) continue;
                starts_.push_back(shift + other.starts_[i]);
                chunks_.push_back(std::move(other.chunks_[i]));
            }
            other.chunks_.clear();
            other.starts_.clear();
        }

    private:
        std::string& last() {
            if (chunks_.empty()) {
                chunks_.emplace_back();
                starts_.push_back(0);
            }
            return chunks_.back();
        }
        std::vector<std::string> chunks_;
        std::vector<std::size_t> starts_; // where each chunk begins, ascending
    };
    Bytes folderBytes_;
    std::vector<Span> folders_;
    Bytes nameBytes_;
    std::vector<Entry> entries_;
};
