/*
 * Turns the desktop's XML list of recently used files into bookmarks, each with the programs that
 * used it, and keeps the last result in memory. A call to cached() takes a stat snapshot of the
 * path and compares it with the stored one; only a difference leads through read() to parse(). The
 * snapshot and the list are shared by all threads under one mutex, while read() and parse() touch
 * neither and can be called on their own.
 */
#include "Platform/Desktop/RecentFiles.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/Storage/RegularFile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <mutex>
#include <sys/stat.h>

namespace {

// A missing or unparsable "modified" falls through to "timestamp", where "86400" gives 1970-01-02
// 00:00 UTC. When neither can be read, the result is an invalid QDateTime.
QDateTime applicationTime(const QXmlStreamAttributes& attributes) {
    const QString modified = attributes.value(QLatin1String("modified")).toString();
    if (!modified.isEmpty()) {
        const QDateTime time = QDateTime::fromString(modified, Qt::ISODateWithMs);
        if (time.isValid()) return time;
    }
    // Files of older writers carry seconds since 1970 instead.
    bool ok = false;
    const qint64 seconds = attributes.value(QLatin1String("timestamp")).toLongLong(&ok);
    return ok ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) : QDateTime();
}

// What identifies one version of the file: writers replace it through a rename (a new inode) or rewrite it
// (a new size or time).
struct Version {
    QString path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const Version& other) const {
        return path == other.path && exists == other.exists && device == other.device &&
               inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

Version versionOf(const QString& path) {
    Version version;
    version.path = path;
    struct stat st {};
    // When stat fails, the remaining fields keep their defaults, so two failed lookups of one path
    // compare equal.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return version;
    version.exists = true;
    version.device = st.st_dev;
    version.inode = st.st_ino;
    version.size = st.st_size;
    version.modified = st.st_mtim;
    return version;
}

// Guards the two variables below, which change together. They hold one path at a time, so asking
// for another replaces the entry.
std::mutex cacheLock;
std::optional<Version> cachedVersion;
std::shared_ptr<const QList<RecentFiles::Bookmark>> cachedBookmarks;

} // namespace

namespace RecentFiles {

QString storePath() {
    return AppPaths::dataHome() + QStringLiteral("/recently-used.xbel");
}

std::optional<QList<Bookmark>> read(const QString& path) {
    const RegularFile::Contents contents = RegularFile::read(path, RegularFile::recentFilesCap);
    if (!contents.ok()) {
        if (!contents.problem.isEmpty()) Log::write(contents.problem);
        return std::nullopt;
    }
    return parse(contents.bytes);
}

std::shared_ptr<const QList<Bookmark>> cached(const QString& path) {
    // Taken before the file is read: if a writer replaces it meanwhile, the newer content is
    // stored under the older version, and the next call sees a difference and parses again.
    const Version version = versionOf(path);
    // Held while parsing: a second caller would only parse the same file again.
    std::lock_guard guard(cacheLock);
    if (cachedVersion && *cachedVersion == version) return cachedBookmarks;
    std::optional<QList<Bookmark>> bookmarks = read(path);
    // A failure is kept too, as null, so an unreadable file is not tried again until its version
    // changes.
    cachedBookmarks = bookmarks ? std::make_shared<const QList<Bookmark>>(std::move(*bookmarks)) : nullptr;
    cachedVersion = version;
    return cachedBookmarks;
}

std::optional<QList<Bookmark>> parse(const QByteArray& contents) {
    // QXmlStreamReader never loads external entities, and it caps the expansion of internal ones.
    QXmlStreamReader xml(contents);
    QList<Bookmark> bookmarks;
    bool sawRoot = false;
    // Points into the list, which could move its elements when it grows; nothing is appended while
    // this is set.
    Bookmark* current = nullptr;
    int bookmarkDepth = 0;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = xml.name();
            if (depth == 1) {
                if (name != QLatin1String("xbel")) return std::nullopt;
                sawRoot = true;
            } else if (name == QLatin1String("bookmark") && !current) {
                bookmarks.append({xml.attributes().value(QLatin1String("href")).toString(), {}});
                current = &bookmarks.last();
                bookmarkDepth = depth;
            } else if (name == QLatin1String("application") && current) {
                const QXmlStreamAttributes attributes = xml.attributes();
                current->applications.append({attributes.value(QLatin1String("name")).toString(),
                                              attributes.value(QLatin1String("exec")).toString(),
                                              applicationTime(attributes)});
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // Compared before the decrement, so an end tag sees the depth its start tag had. A
            // bookmark opened at depth 2 stays current while an application inside it closes at
            // depth 5.
            if (current && depth == bookmarkDepth) current = nullptr;
            --depth;
            break;
        default:
            break;
        }
    }
    // An error ends the loop early, so the bookmarks gathered until then are dropped; a root
    // without bookmarks gives an empty list instead.
    if (xml.hasError() || !sawRoot) return std::nullopt;
    return bookmarks;
}

} // namespace RecentFiles
