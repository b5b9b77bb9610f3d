#include "Platform/Storage/FolderWalk.h"

#include <QFile>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderWalk {
namespace {

// Adds up sizes below an open folder (the descriptor is taken over); `visited` counts every entry, across
// the whole tree. The children are opened relative to the folder's descriptor without following links, so
// a folder swapped for a link during the walk is not entered.
void addTree(int folder, int depth, int depthLimit, std::int64_t entryLimit, std::int64_t& total,
             std::int64_t& visited) {
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (visited >= entryLimit) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        ++visited;
        struct stat info;
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            total += info.st_size;
        } else if (depth < depthLimit) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) addTree(child, depth + 1, depthLimit, entryLimit, total, visited);
        }
    }
    ::closedir(dir);
}

} // namespace

QStringList names(const QString& folder) {
    QStringList found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QStringLiteral(".") && name != QStringLiteral("..")) found.append(name);
    }
    ::closedir(dir);
    return found;
}

std::int64_t size(const QString& path, int depthLimit, std::int64_t entryLimit) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    if (path.isEmpty() || encoded.contains('\0') || ::lstat(encoded.constData(), &info) != 0) return 0;
    if (!S_ISDIR(info.st_mode)) return info.st_size;
    const int folder = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return 0;
    std::int64_t total = 0;
    std::int64_t visited = 0;
    addTree(folder, 0, depthLimit, entryLimit, total, visited);
    return total;
}

} // namespace FolderWalk
