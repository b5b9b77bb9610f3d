#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

// Reading files that outside input names or that a user may have replaced (desktop entries, the list of
// recently used files, the stored data): only a regular file is read, after following links, and only up
// to a cap. A FIFO would block the reader forever and a link to /dev/zero would never end, so anything
// else is refused with a reason instead.
namespace RegularFile {

// Far above any real desktop entry.
inline constexpr qint64 desktopEntryCap = qint64(1) << 20;
// The desktop's list of recently used files: real ones stay below a few MB, and parsing one of this size
// already takes a good part of a second.
inline constexpr qint64 recentFilesCap = qint64(64) << 20;
// Pictures named by desktop entries (Icon=/path).
inline constexpr qint64 iconCap = qint64(16) << 20;
// The program's own stored files grow with use.
inline constexpr qint64 storeCap = qint64(256) << 20;
// The usage memory keeps at most 5000 choices and 2000 queries: a real file stays below 2 MB, and one of
// this size already takes a good part of a second to read.
inline constexpr qint64 usageMemoryCap = qint64(8) << 20;

struct Contents {
    enum class Status { read, missing, notRegular, tooLarge, failed };
    Status status = Status::failed;
    QByteArray bytes;
    // Why the file was not read, in German, for a log line (empty when it was read or is missing).
    QString problem;

    bool ok() const { return status == Status::read; }
};

Contents read(const QString& path, qint64 maxBytes);
// The first maxBytes bytes of a regular file (the whole file when it is shorter): for a preview of a file
// of any size. Never `tooLarge`.
Contents readHead(const QString& path, qint64 maxBytes);
// The same checks without reading, for a file another library will read: status and problem only.
Contents inspect(const QString& path, qint64 maxBytes);

// How many copies set aside from one file are kept: enough to go back over many lost keys or damaged
// files, few enough that a file that keeps going bad does not fill the folder.
inline constexpr std::size_t asideLimit = 50;

// Renames the file (or whatever stands there) to path + suffix, or, when copies were set aside before, to
// path + suffix + ".N" after the newest of them (".2", ".3", …): an earlier copy is never replaced. Once the
// new copy stands, the oldest beyond `asideLimit` are removed. Returns the new path, none on failure.
std::optional<QString> moveAside(const QString& path, const QString& suffix);
// Writes `bytes` (what was read from the file at path) to a new private file named like moveAside's, for
// a file that stays in use: the copy keeps what a later write of the file would drop.
std::optional<QString> copyAside(const QString& path, const QString& suffix, const QByteArray& bytes);

} // namespace RegularFile
