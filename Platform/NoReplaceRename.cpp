#include "Platform/NoReplaceRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace NoReplaceRename {

int rename(const QByteArray& from, const QByteArray& to) {
    return rename(AT_FDCWD, from, to);
}

int rename(int fromFolder, const QByteArray& fromName, const QByteArray& to) {
    if (::renameat2(fromFolder, fromName.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int failed = errno;
    if (failed != EINVAL && failed != ENOSYS && failed != ENOTSUP) return failed;
    // Some file systems (network, FUSE) know no RENAME_NOREPLACE; a folder into itself also gives
    // EINVAL and fails again below. The check before the plain rename leaves a short window only.
    struct stat info;
    if (::lstat(to.constData(), &info) == 0) return EEXIST;
    return ::renameat(fromFolder, fromName.constData(), AT_FDCWD, to.constData()) == 0 ? 0 : errno;
}

} // namespace NoReplaceRename
