#include "Platform/Storage/RegularFile.h"

#include "Platform/Desktop/FileTransfer.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString notRegularText = QStringLiteral("keine gewöhnliche Datei: ");
const QString tooLargeText = QStringLiteral("Datei zu groß: ");
const QString failedText = QStringLiteral("Datei nicht lesbar: ");

RegularFile::Contents refused(RegularFile::Contents::Status status, const QString& text,
                              const QString& path) {
    RegularFile::Contents contents;
    contents.status = status;
    contents.problem = text + path;
    return contents;
}

// Opens `path` for reading when it is a regular file: a device is not even opened (opening one can have
// effects of its own), and the check after opening covers a file swapped meanwhile. O_NONBLOCK: opening
// a FIFO must not wait for a writer; it is refused like any other kind. On success `fd` and `st` are
// set and nothing is returned; otherwise the refusal (or "missing") is.
std::optional<RegularFile::Contents> openRegular(const QString& path, int& fd, struct stat& st) {
    using Status = RegularFile::Contents::Status;
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode))
        return refused(Status::notRegular, notRegularText, path);
    fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) return refused(Status::failed, failedText, path);
        RegularFile::Contents contents;
        contents.status = Status::missing;
        return contents;
    }
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return statted ? refused(Status::notRegular, notRegularText, path)
                       : refused(Status::failed, failedText, path);
    }
    return std::nullopt;
}

// Renames without ever replacing what stands at `to`; false with errno EEXIST when something does.
bool renameNoReplace(const QByteArray& from, const QByteArray& to) {
    const int failed = FileTransfer::renameNoReplace(from, to);
    errno = failed;
    return failed == 0;
}

// Tries path + suffix, then path + suffix + ".2", ".3", …: `place` puts the file at a name unless something
// is there already (false with errno EEXIST), so an earlier copy is never replaced.
template <typename Place>
std::optional<QString> placeAside(const QString& path, const QString& suffix, Place place) {
    for (int number = 1; number < 1000; ++number) {
        const QString aside =
            path + suffix + (number == 1 ? QString() : QLatin1Char('.') + QString::number(number));
        if (place(QFile::encodeName(aside))) return aside;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Creates `to` exclusively with the bytes; a partial copy is removed again.
bool writeNew(const QByteArray& to, const QByteArray& bytes) {
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        written += got;
    }
    const bool complete = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (complete) return true;
    ::unlink(to.constData());
    errno = EIO;
    return false;
}

} // namespace

namespace RegularFile {

Contents read(const QString& path, qint64 maxBytes) {
    using Status = Contents::Status;
    int fd = -1;
    struct stat st {};
    if (auto refusal = openRegular(path, fd, st)) return *refusal;
    if (st.st_size > maxBytes) {
        ::close(fd);
        return refused(Status::tooLarge, tooLargeText, path);
    }
    Contents contents;
    contents.bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype total = 0;
    bool failed = false;
    // One byte more than the cap shows a file that grew past it while being read.
    while (true) {
        if (total == contents.bytes.size()) {
            if (total > maxBytes) break;
            contents.bytes.resize(std::min<qsizetype>(total + 65536, maxBytes + 1));
        }
        const ssize_t got =
            ::read(fd, contents.bytes.data() + total, static_cast<size_t>(contents.bytes.size() - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        total += got;
    }
    ::close(fd);
    if (failed) return refused(Status::failed, failedText, path);
    if (total > maxBytes) return refused(Status::tooLarge, tooLargeText, path);
    contents.bytes.truncate(total);
    contents.status = Status::read;
    return contents;
}

Contents readHead(const QString& path, qint64 maxBytes) {
    using Status = Contents::Status;
    int fd = -1;
    struct stat st {};
    if (auto refusal = openRegular(path, fd, st)) return *refusal;
    Contents contents;
    contents.bytes.resize(static_cast<qsizetype>(std::clamp<qint64>(maxBytes, 0, st.st_size)));
    qsizetype total = 0;
    bool failed = false;
    while (total < contents.bytes.size()) {
        const ssize_t got =
            ::read(fd, contents.bytes.data() + total, static_cast<size_t>(contents.bytes.size() - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        total += got;
    }
    ::close(fd);
    if (failed) return refused(Status::failed, failedText, path);
    contents.bytes.truncate(total);
    contents.status = Status::read;
    return contents;
}

Contents inspect(const QString& path, qint64 maxBytes) {
    using Status = Contents::Status;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno != ENOENT) return refused(Status::failed, failedText, path);
        Contents contents;
        contents.status = Status::missing;
        return contents;
    }
    if (!S_ISREG(st.st_mode)) return refused(Status::notRegular, notRegularText, path);
    if (st.st_size > maxBytes) return refused(Status::tooLarge, tooLargeText, path);
    Contents contents;
    contents.status = Status::read;
    return contents;
}

std::optional<QString> moveAside(const QString& path, const QString& suffix) {
    const QByteArray from = QFile::encodeName(path);
    return placeAside(path, suffix, [&from](const QByteArray& to) { return renameNoReplace(from, to); });
}

std::optional<QString> copyAside(const QString& path, const QString& suffix, const QByteArray& bytes) {
    return placeAside(path, suffix, [&bytes](const QByteArray& to) { return writeNew(to, bytes); });
}

} // namespace RegularFile
