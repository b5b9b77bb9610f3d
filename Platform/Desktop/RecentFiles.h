#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The desktop's list of recently used files: $XDG_DATA_HOME/recently-used.xbel, written by every program
// of the user that records what it opened. Read only, never written. Whatever it says comes from any
// program of the user: its "exec" strings serve to recognise an application and are never run.
namespace RecentFiles {

// One program that used a bookmarked file.
struct Application {
    QString name;
    QString exec;
    // When that program last used the file; invalid when the entry gives no time.
    QDateTime modified;
};

struct Bookmark {
    QString href; // a URI, file:// or any other scheme
    QList<Application> applications;
};

QString storePath();
// The bookmarks in file order; none when the file is missing, unreadable, no regular file, larger than
// RegularFile::recentFilesCap or not a well-formed xbel file.
std::optional<QList<Bookmark>> read(const QString& path);
// The same, parsed once and kept until the file's size, modification time or inode changes (writers
// replace it as a whole). Null when it cannot be read. Any thread.
std::shared_ptr<const QList<Bookmark>> cached(const QString& path);
std::optional<QList<Bookmark>> parse(const QByteArray& contents);

} // namespace RecentFiles
