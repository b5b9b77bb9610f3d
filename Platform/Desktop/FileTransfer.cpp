#include "Platform/Desktop/FileTransfer.h"

#include "Platform/NoReplaceRename.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace FileTransfer {
namespace {

std::mutex faultLock;
std::function<int(const QString&)> copyFault;
std::function<int(const QString&)> removeFault;

int faultBefore(const QByteArray& target) {
    std::lock_guard guard(faultLock);
    return copyFault ? copyFault(QFile::decodeName(target)) : 0;
}

int faultBeforeRemoving(const QByteArray& path) {
    std::lock_guard guard(faultLock);
    return removeFault ? removeFault(QFile::decodeName(path)) : 0;
}

// What one copy remembers across its items: the first copy of every source file that has more than one
// name, so that the other names inside the copied tree become hard links to it again.
struct CopyContext {
    std::map<std::pair<dev_t, ino_t>, QByteArray> linked;
    bool inherited = false; // the target's folder hands down an ACL to what is created in it
};

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies `length` bytes at `offset` (or up to the end of the file) to the same offset of the copy and
// returns where it ended in `reached`. copy_file_range lets the file system share or copy blocks itself;
// where it cannot (another file system type, an old kernel) plain reads and writes take over for the rest.
int copyRange(int in, int out, off_t offset, off_t length, off_t& reached, bool& plain,
              std::vector<char>& buffer) {
    reached = offset;
    while (length > 0) {
        if (!plain) {
            loff_t from = offset, to = offset;
            const auto chunk = static_cast<size_t>(std::min<off_t>(length, off_t(1) << 30));
            const ssize_t n = ::copy_file_range(in, &from, out, &to, chunk, 0);
            if (n == 0) return 0; // the file ended early
            if (n > 0) {
                offset += n;
                length -= n;
                reached = offset;
                continue;
            }
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
            plain = true;
            buffer.resize(1 << 20);
        }
        const ssize_t got = ::pread(
            in, buffer.data(), static_cast<size_t>(std::min<off_t>(length, off_t(buffer.size()))), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n =
                ::pwrite(out, buffer.data() + written, static_cast<size_t>(got - written), offset + written);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += n;
        }
        offset += got;
        length -= got;
        reached = offset;
    }
    return 0;
}

// Copies the data of a file of `size` bytes and keeps its holes: only the ranges SEEK_DATA finds are
// written, and a copy that ends in a hole gets its length from a truncation, so a sparse file stays sparse.
int copyBytes(int in, int out, off_t size) {
    bool plain = false;
    std::vector<char> buffer;
    constexpr off_t toTheEnd = std::numeric_limits<off_t>::max();
    off_t end = 0;
    for (off_t offset = 0; offset < size;) {
        off_t data = ::lseek(in, offset, SEEK_DATA);
        off_t hole = toTheEnd;
        if (data < 0) {
            if (errno == ENXIO) break; // nothing but a hole up to the end
            if (errno != EINVAL && errno != EOPNOTSUPP) return errno;
            data = offset; // no hole lookup here: copy the rest as it is
        } else {
            hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0) return errno;
        }
        if (const int failed = copyRange(in, out, data, hole - data, end, plain, buffer)) return failed;
        if (end < hole) break; // the end of the file
        offset = hole;
    }
    return end >= size || ::ftruncate(out, size) == 0 ? 0 : errno;
}

// The extended attributes a copy takes along: the user's own (`user.*`, e.g. where a download came from)
// and the POSIX ACLs. The others belong to the system (security labels, trusted data) and are set by it.
bool takenAlong(const char* name) {
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0 ||
           std::strcmp(name, "system.posix_acl_default") == 0;
}

bool unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Gives the target the source's extended attributes and ACLs (links are never followed). A target file
// system without them gets the copy without them, as `mv` does. Where the target's folder hands down an
// ACL (`inherited`) while the source has none, it is removed, so that the copy's permissions are the
// source's.
int copyAttributes(const QByteArray& source, const QByteArray& target, bool inherited) {
    std::vector<char> names(1024);
    for (;;) {
        const ssize_t got = ::llistxattr(source.constData(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) return unsupported(errno) ? 0 : errno;
        const ssize_t size = ::llistxattr(source.constData(), nullptr, 0);
        if (size < 0) return errno;
        names.resize(static_cast<size_t>(size) + 1024); // room for attributes added meanwhile
    }
    bool hasAccess = false, hasDefault = false;
    std::vector<char> value;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (!takenAlong(name)) continue;
        ssize_t got = -1;
        for (;;) {
            const ssize_t size = ::lgetxattr(source.constData(), name, nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<size_t>(size));
            got = ::lgetxattr(source.constData(), name, value.data(), value.size());
            if (got >= 0 || errno != ERANGE) break;
        }
        if (got < 0) {
            if (errno == ENODATA) continue; // removed meanwhile
            return errno;
        }
        if (::lsetxattr(target.constData(), name, value.data(), static_cast<size_t>(got), 0) != 0) {
            // Not supported here: another file system, or a link or special file that holds no user
            // attributes.
            if (unsupported(errno) || errno == EPERM) continue;
            return errno;
        }
        hasAccess = hasAccess || std::strcmp(name, "system.posix_acl_access") == 0;
        hasDefault = hasDefault || std::strcmp(name, "system.posix_acl_default") == 0;
    }
    if (inherited && !hasAccess) ::lremovexattr(target.constData(), "system.posix_acl_access");
    if (inherited && !hasDefault) ::lremovexattr(target.constData(), "system.posix_acl_default");
    return 0;
}

int copyFile(const QByteArray& source, const QByteArray& target, const struct stat& info, bool& created,
             bool inherited) {
    Descriptor in{::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0) return errno;
    // Created exclusively: a file, folder or dangling link that appeared meanwhile is never written through.
    Descriptor out{::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return errno;
    created = true;
    if (const int failed = copyBytes(in.fd, out.fd, info.st_size)) return failed;
    if (const int failed = copyAttributes(source, target, inherited)) return failed;
    ::fchmod(out.fd, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.fd, times);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return errno; // a late write error (NFS, full disk) shows up here
    return 0;
}

int copyPlain(const QByteArray& source, const QByteArray& target, const struct stat& info, bool& created,
              CopyContext& context);

// Copies one item; `created` tells the caller whether the target now exists because of this call.
int copyItem(const QByteArray& source, const QByteArray& target, bool& created, CopyContext& context) {
    created = false;
    struct stat info;
    if (::lstat(source.constData(), &info) != 0) return errno;
    if (const int fault = faultBefore(target)) return fault;

    // A further name of a file copied before becomes a further name of its copy. Where the target file
    // system knows no hard links, the file is copied once more.
    const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
    const bool multiplyLinked = !S_ISDIR(info.st_mode) && info.st_nlink > 1;
    if (multiplyLinked) {
        if (const auto first = context.linked.find(identity); first != context.linked.end()) {
            if (::link(first->second.constData(), target.constData()) == 0) {
                created = true;
                return 0;
            }
            if (errno != EPERM && errno != EMLINK && !unsupported(errno)) return errno;
        }
    }
    const int failed = copyPlain(source, target, info, created, context);
    if (!failed && multiplyLinked) context.linked.emplace(identity, target);
    return failed;
}

int copyPlain(const QByteArray& source, const QByteArray& target, const struct stat& info, bool& created,
              CopyContext& context) {
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(source.constData(), link.data(), link.size());
        if (length < 0) return errno;
        if (::symlink(QByteArray(link.data(), static_cast<int>(length)).constData(), target.constData()) != 0)
            return errno;
        created = true;
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW);
        return 0;
    }
    if (S_ISREG(info.st_mode)) {
        return copyFile(source, target, info, created, context.inherited);
    }
    if (S_ISFIFO(info.st_mode)) {
        if (::mkfifo(target.constData(), info.st_mode & 07777) != 0) return errno;
        created = true;
        return copyAttributes(source, target, context.inherited);
    }
    if (!S_ISDIR(info.st_mode)) return ENOTSUP; // sockets and device files

    // The folder stays private until its contents are complete, then gets the source's permissions.
    if (::mkdir(target.constData(), 0700) != 0) return errno;
    created = true;
    DIR* folder = ::opendir(source.constData());
    if (!folder) return errno;
    int failed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        bool childCreated = false;
        failed = copyItem(source + '/' + name, target + '/' + name, childCreated, context);
        if (failed) break;
    }
    ::closedir(folder);
    if (failed) return failed;
    if (const int attributes = copyAttributes(source, target, context.inherited)) return attributes;
    ::chmod(target.constData(), info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times, 0);
    return 0;
}

int removeItem(const QByteArray& path) {
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) {
        if (const int fault = faultBeforeRemoving(path)) return fault;
        return ::unlink(path.constData()) == 0 ? 0 : errno;
    }
    DIR* folder = ::opendir(path.constData());
    if (!folder) return errno;
    int first = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        const int failed = removeItem(path + '/' + name);
        if (!first) first = failed;
    }
    ::closedir(folder);
    if (first) return first; // the folder is not empty
    if (const int fault = faultBeforeRemoving(path)) return fault;
    return ::rmdir(path.constData()) == 0 ? 0 : errno;
}

// A copy to `target`, with a look whether its folder hands down an ACL.
CopyContext contextFor(const QByteArray& target) {
    CopyContext context;
    const QByteArray folder = target.left(std::max<qsizetype>(target.lastIndexOf('/'), 1));
    context.inherited = ::lgetxattr(folder.constData(), "system.posix_acl_default", nullptr, 0) > 0;
    return context;
}

// Puts back into `original` whatever of it is missing, from its complete `copy`; what is still there is
// left as it is. 0 or the first errno.
int putBack(const QByteArray& copy, const QByteArray& original) {
    struct stat there;
    if (::lstat(original.constData(), &there) != 0) {
        if (errno != ENOENT) return errno;
        bool created = false;
        CopyContext context = contextFor(original);
        return copyItem(copy, original, created, context);
    }
    struct stat info;
    if (::lstat(copy.constData(), &info) != 0) return errno;
    // Something of another kind took the place meanwhile: the copy is kept rather than lost.
    if (S_ISDIR(there.st_mode) != S_ISDIR(info.st_mode)) return EEXIST;
    if (!S_ISDIR(there.st_mode)) return 0; // the part that would not go
    DIR* folder = ::opendir(copy.constData());
    if (!folder) return errno;
    int failed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        failed = putBack(copy + '/' + name, original + '/' + name);
        if (failed) break;
    }
    ::closedir(folder);
    if (failed) return failed;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, original.constData(), times, 0);
    return 0;
}

} // namespace

bool exists(const QString& path) {
    struct stat info;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

int copy(const QString& source, const QString& target) {
    bool created = false;
    const QByteArray to = QFile::encodeName(target);
    CopyContext context = contextFor(to);
    const int failed = copyItem(QFile::encodeName(source), to, created, context);
    // Only what this call created is removed; a target that was there before is never touched.
    if (failed && created) removeItem(to);
    return failed;
}

int move(const QString& source, const QString& target, bool* leftAtBoth) {
    if (leftAtBoth) *leftAtBoth = false;
    const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(target);
    const int failed = NoReplaceRename::rename(from, to);
    if (failed != EXDEV) return failed;
    if (const int copied = copy(source, target)) return copied;
    const int removed = removeItem(from);
    if (!removed) return 0;
    // Part of the source would not go (a protected sub-folder, say): what went is put back from the copy
    // and the copy removed again, so that the move did not happen at all.
    if (putBack(to, from) == 0 && removeItem(to) == 0) return removed;
    if (leftAtBoth) *leftAtBoth = true;
    return removed;
}

int removeTree(const QString& path) {
    return removeItem(QFile::encodeName(path));
}

void setCopyFault(std::function<int(const QString& target)> fault) {
    std::lock_guard guard(faultLock);
    copyFault = std::move(fault);
}

void setRemoveFault(std::function<int(const QString& path)> fault) {
    std::lock_guard guard(faultLock);
    removeFault = std::move(fault);
}

} // namespace FileTransfer
