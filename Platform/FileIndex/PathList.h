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
        folderBytes_.reserve(folderBytes_.size() + folderBytes);
        nameBytes_.reserve(nameBytes_.size() + nameBytes);
    }
    // Adds a folder (its path without the closing "/") for the entries that follow; returns its number.
    int addFolder(std::string_view path);
    // Adds an entry in `folder` (or noFolder: the name is the whole path).
    void add(int folder, std::string_view name);
    // Moves the entries of `other` behind these, letting go of its buffers.
    void append(PathList&& other);
    // The entries of all parts, in their order, each part's buffers let go as it is moved over; the
    // buffers are sized once for all of them (an answer of many slices is not copied again as it grows).
    static PathList joined(std::vector<PathList>& parts);

    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    int folder(int index) const { return entries_[static_cast<std::size_t>(index)].folder; }
    std::string_view folderPath(int folder) const {
        const Span& span = folders_[static_cast<std::size_t>(folder)];
        return std::string_view(folderBytes_).substr(span.offset, span.length);
    }
    std::string_view name(int index) const {
        const Entry& entry = entries_[static_cast<std::size_t>(index)];
        return std::string_view(nameBytes_).substr(entry.nameOffset, entry.nameLength);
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
    std::string folderBytes_;
    std::vector<Span> folders_;
    std::string nameBytes_;
    std::vector<Entry> entries_;
};
