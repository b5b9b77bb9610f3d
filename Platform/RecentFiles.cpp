/*
 * Reads the XBEL list of recently used files into bookmarks, each with the applications recorded
 * for it. read() loads the whole file and parse() walks it once, tracking the element depth. No
 * value means an unreadable file, broken XML or another root element, while a valid list without
 * bookmarks gives an empty one.
 */
#include "Platform/RecentFiles.h"

#include "Platform/AppPaths.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Prefers "modified" and turns to "timestamp" when that is missing or unparsable. With neither
// usable the time is invalid, but the application is still listed.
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

} // namespace

namespace RecentFiles {

QString storePath() {
    return AppPaths::dataHome() + QStringLiteral("/recently-used.xbel");
}

std::optional<QList<Bookmark>> read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parse(file.readAll());
}

std::optional<QList<Bookmark>> parse(const QByteArray& contents) {
    // QXmlStreamReader never loads external entities, and it caps the expansion of internal ones.
    QXmlStreamReader xml(contents);
    QList<Bookmark> bookmarks;
    bool sawRoot = false;
    Bookmark* current = nullptr;
    int bookmarkDepth = 0;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            // The local name without its prefix, so bookmark:application compares as
            // "application".
            const QStringView name = xml.name();
            if (depth == 1) {
                if (name != QLatin1String("xbel")) return std::nullopt;
                sawRoot = true;
            } else if (name == QLatin1String("bookmark") && !current) {
                bookmarks.append({xml.attributes().value(QLatin1String("href")).toString(), {}});
                // The pointer holds only until the next append. None happens while it is set,
                // because a bookmark nested in another is ignored.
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
            // Compared before the depth is lowered: a bookmark opened at depth 2 also ends at 2,
            // while elements inside it end at 3 or more and leave it current.
            if (current && depth == bookmarkDepth) current = nullptr;
            --depth;
            break;
        default:
            break;
        }
    }
    // An error late in the file discards the bookmarks read before it.
    if (xml.hasError() || !sawRoot) return std::nullopt;
    return bookmarks;
}

} // namespace RecentFiles
