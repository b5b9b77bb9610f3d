#include "Platform/Desktop/Trash.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/NoReplaceRename.h"
#include "Platform/SystemError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Trash {
namespace {

QString quoted(const QString& name) {
    return QStringLiteral("„") + name + QStringLiteral("“");
}

Outcome failure(const QString& name, int code) {
    return {{},
            quoted(name) + QStringLiteral(" lässt sich nicht in den Papierkorb legen: ") +
                SystemError::describe(code)};
}

bool makePrivateFolder(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    // A link or a file in place of the folder, or someone else's folder, is no Trash of ours.
    return ::lstat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

struct Place {
    QString root;      // the Trash folder holding files/ and info/
    QString topFolder; // for a Trash on another file system: the top folder its paths are relative to
};

// The top folder of the file system that holds the item: the highest ancestor on the same device.
QString topFolderOf(const QString& path, dev_t device) {
    QString top = QFileInfo(path).path();
    for (;;) {
        const QString parent = QFileInfo(top).path();
        struct stat info;
        if (parent == top || ::lstat(QFile::encodeName(parent).constData(), &info) != 0 ||
            info.st_dev != device)
            return top;
        top = parent;
    }
}

std::optional<Place> placeFor(const QString& path, dev_t device) {
    const QString home = homeTrash();
    QDir().mkpath(AppPaths::dataHome()); // the Trash's parent may not exist in a fresh account
    struct stat info;
    const QString probe = QFileInfo::exists(home) ? home : AppPaths::dataHome();
    if (::stat(QFile::encodeName(probe).constData(), &info) == 0 && info.st_dev == device) {
        // The home Trash serves its own file system; when it cannot be had there, nothing else will.
        if (makePrivateFolder(home)) return Place{home, {}};
        return std::nullopt;
    }
    const QString top = topFolderOf(path, device);
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & S_ISVTX) && makePrivateFolder(shared + QLatin1Char('/') + uid))
        return Place{shared + QLatin1Char('/') + uid, top};
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (makePrivateFolder(own)) return Place{own, top};
    return std::nullopt;
}

QByteArray infoText(const QString& recordedPath) {
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
}

// "brief.txt", "brief.2.txt", "brief.3.txt", …; a name without extension gets the number at the end.
// After the first hundred a random number is tried instead, so that a name thrown away thousands of times
// costs no more than one thrown away twice.
QString candidate(const QString& name, int attempt) {
    if (attempt == 1) return name;
    const quint32 number =
        attempt <= 100 ? quint32(attempt) : 101 + QRandomGenerator::global()->bounded(quint32(1) << 30);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return name + QLatin1Char('.') + QString::number(number);
    return name.left(dot) + QLatin1Char('.') + QString::number(number) + name.mid(dot);
}

} // namespace

QString homeTrash() {
    return AppPaths::dataHome() + QStringLiteral("/Trash");
}

namespace {

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The item `name` (relative to `folder`, or a whole path with AT_FDCWD) as found on `device`: an info
// file first, then the rename, each never replacing anything.
Outcome moveItem(int folder, const QByteArray& name, const QString& item, dev_t device) {
    const QString shown = QFileInfo(item).fileName();
    const std::optional<Place> place = placeFor(item, device);
    if (!place)
        return {{},
                quoted(shown) +
                    QStringLiteral(" lässt sich nicht in den Papierkorb legen: auf seinem Laufwerk "
                                   "gibt es keinen, und es lässt sich keiner anlegen.")};
    const QString files = place->root + QStringLiteral("/files");
    const QString infos = place->root + QStringLiteral("/info");
    if (!makePrivateFolder(files) || !makePrivateFolder(infos)) return failure(shown, EACCES);

    // Inside a Trash on another file system paths are recorded relative to its top folder, so the
    // entry still reads right when the drive is mounted elsewhere.
    const QString recorded =
        place->topFolder.isEmpty() ? item : QDir(place->topFolder).relativeFilePath(item);
    const QByteArray text = infoText(recorded);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString trashName = candidate(shown, attempt);
        const QByteArray infoPath = QFile::encodeName(infos + QLatin1Char('/') + trashName + ".trashinfo");
        const int fd =
            ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failure(shown, errno);
        }
        const bool written = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(infoPath.constData());
            return failure(shown, EIO);
        }
        const QString target = files + QLatin1Char('/') + trashName;
        const int failed = NoReplaceRename::rename(folder, name, QFile::encodeName(target));
        if (failed == 0) return {target, {}};
        ::unlink(infoPath.constData());
        if (failed == EEXIST) continue; // a file without info file in files/: take the next number
        return failure(shown, failed);
    }
    return failure(shown, EEXIST);
}

Outcome changed(const QString& path) {
    return {{},
            quoted(QFileInfo(path).fileName()) +
                QStringLiteral(" wurde nicht in den Papierkorb gelegt: an dieser Stelle liegt nicht mehr "
                               "dasselbe wie zuvor.")};
}

} // namespace

Outcome moveToTrash(const QString& path) {
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString name = QFileInfo(item).fileName();
    struct stat info;
    if (path.isEmpty() || ::lstat(QFile::encodeName(item).constData(), &info) != 0)
        return failure(name.isEmpty() ? path : name, path.isEmpty() ? ENOENT : errno);
    return moveItem(AT_FDCWD, QFile::encodeName(item), item, info.st_dev);
}

Outcome moveToTrash(const QString& path, const Identity& expected) {
    const QByteArray encoded = QFile::encodeName(path);
    // Only a path that names its file directly: absolute, without "." or ".." and without a NUL that
    // would cut it short.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || path == QStringLiteral("/") ||
        encoded.contains('\0'))
        return changed(path);
    const QList<QByteArray> parts = encoded.mid(1).split('/');
    Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return failure(QFileInfo(path).fileName(), errno);
    // Folder by folder, refusing a link at every step; the last folder stays open for the move.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        Descriptor next(
            ::openat(folder.get(), parts.at(i).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return errno == ENOENT ? failure(QFileInfo(path).fileName(), ENOENT) : changed(path);
        folder = std::move(next);
    }
    struct stat info;
    if (::fstatat(folder.get(), parts.last().constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(QFileInfo(path).fileName(), errno);
    if (std::uint64_t(info.st_dev) != expected.device || std::uint64_t(info.st_ino) != expected.inode)
        return changed(path);
    return moveItem(folder.get(), parts.last(), path, info.st_dev);
}

} // namespace Trash
