#include "Platform/FileTransfer.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileTransfer {
namespace {

std::mutex faultLock;
std::function<int(const QString&)> copyFault;

int faultBefore(const QByteArray& target) {
    std::lock_guard guard(faultLock);
    return copyFault ? copyFault(QFile::decodeName(target)) : 0;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

int copyBytes(int in, int out) {
    // copy_file_range lets the file system share or copy blocks itself; where it cannot (another file
    // system type, an old kernel) a plain read/write loop takes over.
    bool plain = false;
    std::vector<char> buffer;
    for (;;) {
        if (!plain) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
            plain = true;
            buffer.resize(1 << 20);
        }
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(out, buffer.data() + written, static_cast<size_t>(got - written));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += n;
        }
    }
}

int copyFile(const QByteArray& source, const QByteArray& target, const struct stat& info, bool& created) {
    Descriptor in{::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0) return errno;
    // Created exclusively: a file, folder or dangling link that appeared meanwhile is never written through.
    Descriptor out{::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return errno;
    created = true;
    if (const int failed = copyBytes(in.fd, out.fd)) return failed;
    ::fchmod(out.fd, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.fd, times);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return errno; // a late write error (NFS, full disk) shows up here
    return 0;
}

// Copies one item; `created` tells the caller whether the target now exists because of this call.
int copyItem(const QByteArray& source, const QByteArray& target, bool& created) {
    created = false;
    struct stat info;
    if (::lstat(source.constData(), &info) != 0) return errno;
    if (const int fault = faultBefore(target)) return fault;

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
        return copyFile(source, target, info, created);
    }
    if (S_ISFIFO(info.st_mode)) {
        if (::mkfifo(target.constData(), info.st_mode & 07777) != 0) return errno;
        created = true;
        return 0;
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
        failed = copyItem(source + '/' + name, target + '/' + name, childCreated);
        if (failed) break;
    }
    ::closedir(folder);
    if (failed) return failed;
    ::chmod(target.constData(), info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times, 0);
    return 0;
}

int removeItem(const QByteArray& path) {
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ::unlink(path.constData()) == 0 ? 0 : errno;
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
    if (::rmdir(path.constData()) != 0 && !first) first = errno;
    return first;
}

} // namespace

bool exists(const QString& path) {
    struct stat info;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

int copy(const QString& source, const QString& target) {
    bool created = false;
    const QByteArray to = QFile::encodeName(target);
    const int failed = copyItem(QFile::encodeName(source), to, created);
    // Only what this call created is removed; a target that was there before is never touched.
    if (failed && created) removeItem(to);
    return failed;
}

int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    return renameNoReplace(AT_FDCWD, from, to);
}

int renameNoReplace(int fromFolder, const QByteArray& fromName, const QByteArray& to) {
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

int move(const QString& source, const QString& target) {
    const int failed = renameNoReplace(QFile::encodeName(source), QFile::encodeName(target));
    if (failed != EXDEV) return failed;
    if (const int copied = copy(source, target)) return copied;
    return removeItem(QFile::encodeName(source));
}

int removeTree(const QString& path) {
    return removeItem(QFile::encodeName(path));
}

void setCopyFault(std::function<int(const QString& target)> fault) {
    std::lock_guard guard(faultLock);
    copyFault = std::move(fault);
}

} // namespace FileTransfer
