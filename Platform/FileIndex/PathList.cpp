/*
 * Builds, merges and reads back lists of paths in which an entry is a folder number plus an offset
 * and length into shared byte buffers. Input paths are split and stored through addFolder and add,
 * and path() puts the pieces together again. Folder numbers and offsets hold only within one list,
 * so merging has to shift them.
 */
#include "Platform/FileIndex/PathList.h"

#include "Platform/FileName.h"

PathList PathList::fromPaths(const QStringList& paths) {
    PathList list;
    list.reserve(static_cast<std::size_t>(paths.size()));
    QString lastFolder;
    int folder = noFolder;
    for (const QString& path : paths) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            // lastFolder stays as it is, so "a/x", "b", "a/y" still store the folder "a" once.
            list.add(noFolder, path.toUtf8().toStdString());
            continue;
        }
        const QStringView folderText = QStringView(path).first(slash);
        // The noFolder test matters for a first path such as "/etc": its folder text is empty and
        // equals the initial lastFolder, though no folder has been added yet.
        if (folder == noFolder || folderText != lastFolder) {
            lastFolder = folderText.toString();
            folder = list.addFolder(lastFolder.toUtf8().toStdString());
        }
        list.add(folder, QStringView(path).sliced(slash + 1).toUtf8().toStdString());
    }
    return list;
}

int PathList::addFolder(std::string_view path) {
    // The offset is the buffer's size before the bytes go in, so the span must be recorded ahead
    // of the append.
    folders_.push_back(
        {static_cast<std::uint32_t>(folderBytes_.size()), static_cast<std::uint32_t>(path.size())});
    folderBytes_.append(path);
    return static_cast<int>(folders_.size() - 1);
}

void PathList::add(int folder, std::string_view name) {
    entries_.push_back(
        {folder, static_cast<std::uint32_t>(nameBytes_.size()), static_cast<std::uint32_t>(name.size())});
    nameBytes_.append(name);
}

void PathList::append(PathList&& other) {
    if (entries_.empty() && folders_.empty()) {
        *this = std::move(other);
        return;
    }
    // All three shifts are read before anything is moved in, since taking the buffers changes the
    // sizes. With two folders here, folder 0 of the other list becomes 2.
    const auto folderShift = static_cast<std::int32_t>(folders_.size());
    const auto folderByteShift = static_cast<std::uint32_t>(folderBytes_.size());
    const auto nameShift = static_cast<std::uint32_t>(nameBytes_.size());
    folderBytes_.take(std::move(other.folderBytes_));
    folders_.reserve(folders_.size() + other.folders_.size());
    for (const Span& span : other.folders_)
        folders_.push_back({span.offset + folderByteShift, span.length});
    // Swapping with an empty vector gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<Span>().swap(other.folders_);
    nameBytes_.take(std::move(other.nameBytes_));
    entries_.reserve(entries_.size() + other.entries_.size());
    for (const Entry& entry : other.entries_)
        entries_.push_back({entry.folder == noFolder ? noFolder : entry.folder + folderShift,
                            entry.nameOffset + nameShift, entry.nameLength});
    std::vector<Entry>().swap(other.entries_);
}

PathList PathList::joined(std::vector<PathList>& parts) {
    PathList all;
    // Totals come first so that the two vectors are allocated once, not regrown for each part.
    std::size_t entries = 0, folders = 0;
    for (const PathList& part : parts) {
        entries += part.entries_.size();
        folders += part.folders_.size();
    }
    all.entries_.reserve(entries);
    all.folders_.reserve(folders);
    for (PathList& part : parts) {
        if (part.entries_.empty() && part.folders_.empty()) continue;
        if (all.entries_.empty() && all.folders_.empty()) {
            // The first part with anything: copied into the vectors sized for all (append would take its
            // place whole).
            all.folderBytes_.take(std::move(part.folderBytes_));
            all.nameBytes_.take(std::move(part.nameBytes_));
            all.folders_.insert(all.folders_.end(), part.folders_.begin(), part.folders_.end());
            all.entries_.insert(all.entries_.end(), part.entries_.begin(), part.entries_.end());
            part = PathList();
            continue;
        }
        all.append(std::move(part));
    }
    return all;
}

QString PathList::path(int index) const {
    const std::string_view file = name(index);
    const int in = folder(index);
    // Tested before folderPath, which would otherwise index folders_ with -1.
    if (in == noFolder) return FileName::decode(file);
    const std::string_view where = folderPath(in);
    std::string whole;
    whole.reserve(where.size() + 1 + file.size());
    whole += where;
    // The slash was dropped when splitting; an empty folder path plus "etc" gives "/etc" again.
    whole += '/';
    whole += file;
    return FileName::decode(whole);
}

QStringList PathList::toStringList() const {
    QStringList paths;
    paths.reserve(size());
    for (int i = 0; i < size(); ++i)
        paths.append(path(i));
    return paths;
}
