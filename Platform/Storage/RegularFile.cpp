#include "Platform/Storage/RegularFile.h"

#include "Platform/NoReplaceRename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    const int failed = NoReplaceRename::rename(from, to);
    errno = failed;
    return failed == 0;
}

// The copies set aside from one file, as (number, path) in the order they were made: path + suffix is
// the first, path + suffix + ".N" the N-th. Names of any other shape are not ours and are left alone.
std::vector<std::pair<qint64, QString>> copiesAside(const QString& first) {
    const QFileInfo info(first);
    const QString base = info.fileName();
    std::vector<std::pair<qint64, QString>> copies;
    const QStringList names =
        QDir(info.absolutePath())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(base)) continue;
        const QStringView rest = QStringView(name).mid(base.size());
        if (rest.isEmpty()) {
            copies.emplace_back(1, info.absolutePath() + QLatin1Char('/') + name);
            continue;
        }
        // ".2" and up, no leading zero, few enough digits for a number.
        if (rest.size() < 2 || rest.size() > 16 || rest.front() != QLatin1Char('.') ||
            rest[1] == QLatin1Char('0'))
            continue;
        bool number = false;
        const qint64 n = rest.mid(1).toLongLong(&number);
        if (number && n >= 2 &&
            std::all_of(rest.begin() + 1, rest.end(), [](QChar c) { return c.isDigit(); }))
            copies.emplace_back(n, info.absolutePath() + QLatin1Char('/') + name);
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

// Puts the file at the name after the newest copy (path + suffix for the first, then ".2", ".3", …):
// `place` puts it there unless something is there already (false with errno EEXIST), so an earlier copy
// is never replaced. Only once the new copy stands are the oldest ones beyond the limit removed: a file
// that keeps going bad must never stop its owner from saving.
template <typename Place>
std::optional<QString> placeAside(const QString& path, const QString& suffix, Place place) {
    const QString first = path + suffix;
    std::vector<std::pair<qint64, QString>> copies = copiesAside(first);
    qint64 number = copies.empty() ? 1 : copies.back().first + 1;
    // Another process may take a name meanwhile; it then takes the next.
    for (int tries = 0; tries < 100; ++tries, ++number) {
        const QString aside = number == 1 ? first : first + QLatin1Char('.') + QString::number(number);
        if (!place(QFile::encodeName(aside))) {
            if (errno != EEXIST) return std::nullopt;
            continue;
        }
        copies.emplace_back(number, aside);
        // Whatever stands aside under a name of ours was put there by this code; a folder is never
        // removed (unlink refuses it).
        for (std::size_t i = 0; i + RegularFile::asideLimit < copies.size(); ++i)
            ::unlink(QFile::encodeName(copies[i].second).constData());
        return aside;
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
