/*
 * Derives the chips of one hit from its path, modification time and directory flag, and chooses
 * the chips to offer for a whole list. The kind comes from the extension and the location from the
 * folders above the item; the short facets() overload supplies the clock and the cached user
 * folders. useful() then works on counts per chip that the caller has tallied, independently of
 * the paths.
 */
#include "Core/Search/Facets.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

QSet<QString> setOf(std::initializer_list<const char*> items) {
    QSet<QString> set;
    for (const char* item : items)
        set.insert(QString::fromLatin1(item));
    return set;
}

// The text after the last "." of the last path component; empty when it has no dot.
QString extensionOf(const QString& path) {
    // A dot in a folder name does not count. "a.tar.gz" gives "gz", and ".profile" gives
    // "profile".
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Strictly below the folder: the folder itself holds nothing of its own role.
bool isBelow(const QString& path, const QString& folder) {
    // An unknown folder is empty and "/" would claim nearly every path, so both are ruled out.
    return !folder.isEmpty() && folder != QStringLiteral("/") && AppPaths::isInside(path, folder) &&
           path != folder;
}

Facet::Location locationOf(const QString& path, const Facets::Places& places) {
    QString rest;
    bool inHome = false;
    // The prefix carries no final slash, so "/home/ann" also fits "/home/anna/Documents/x". The
    // rest is then "a/Documents/x", which restStarts rejects because its folders begin with "/".
    if (!places.home.isEmpty() && path.startsWith(places.home)) {
        inHome = true;
        rest = path.mid(places.home.size());
        // A home of "/" leaves the rest without its leading "/".
        if (places.home.endsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
    }
    const auto restStarts = [&](const char* folder) {
        return inHome && rest.startsWith(QLatin1String(folder));
    };
    // The first match wins: a downloads folder lying inside the documents folder counts as
    // documents.
    if (restStarts("/Documents/") || isBelow(path, places.documentsFolder)) return Facet::Location::documents;
    if (restStarts("/Programmierung/")) return Facet::Location::projects;
    if (restStarts("/Downloads/") || isBelow(path, places.downloadsFolder)) return Facet::Location::downloads;
    return Facet::Location::elsewhere;
}

Facet::Age ageOf(double modified, double now) {
    const double days = (now - modified) / 86400.0;
    // The limits are elapsed days, not calendar units: exactly 7 days is already month. A time in
    // the future gives negative days and counts as week.
    if (days < 7) return Facet::Age::week;
    if (days < 31) return Facet::Age::month;
    if (days < 366) return Facet::Age::year;
    return Facet::Age::older;
}

} // namespace

namespace Facets {

const QSet<QString>& documentExts() {
    static const QSet<QString> set =
        setOf({"pdf", "doc", "docx", "odt", "rtf", "txt", "md", "pages", "tex", "xls", "xlsx", "ods", "csv",
               "numbers", "ppt", "pptx", "odp", "key"});
    return set;
}

const QSet<QString>& imageExts() {
    static const QSet<QString> set =
        setOf({"jpg", "jpeg", "png", "gif", "heic", "tiff", "tif", "svg", "webp", "bmp", "raw"});
    return set;
}

const QSet<QString>& codeExts() {
    static const QSet<QString> set =
        setOf({"swift", "cs",   "py",  "js", "ts", "tsx", "jsx",  "json", "xml", "yml", "yaml", "sql",
               "sh",    "html", "css", "c",  "h",  "cpp", "java", "rb",   "go",  "rs",  "plist"});
    return set;
}

const QSet<QString>& mediaExts() {
    static const QSet<QString> set =
        setOf({"mp3", "wav", "m4a", "aac", "flac", "mp4", "mov", "avi", "mkv", "m4v", "wmv"});
    return set;
}

const Places& Places::current() {
    static const Places places{AppPaths::home(), AppPaths::documentsFolder(), AppPaths::downloadsFolder()};
    return places;
}

QString home() {
    return Places::current().home;
}

QList<Facet> facets(const QString& path, std::optional<double> modified, bool isDirectory) {
    return facets(path, modified, isDirectory, Clock::system()->now(), Places::current());
}

QList<Facet> facets(const QString& path, std::optional<double> modified, bool isDirectory, double now,
                    const Places& places) {
    QList<Facet> result;
    // The name of a directory plays no part, so a folder called "photos.png" gets no image chip.
    if (isDirectory) {
        result << Facet::content(Facet::Content::folder);
    } else {
        const QString ext = extensionOf(path);
        Facet::Content kind = Facet::Content::other;
        // The four sets share no extension; one added to two sets would take the kind tested
        // first.
        if (documentExts().contains(ext))
            kind = Facet::Content::document;
        else if (imageExts().contains(ext))
            kind = Facet::Content::image;
        else if (codeExts().contains(ext))
            kind = Facet::Content::code;
        else if (mediaExts().contains(ext))
            kind = Facet::Content::media;
        result << Facet::content(kind);
    }
    result << Facet::location(locationOf(path, places));
    if (modified) result << Facet::age(ageOf(*modified, now));
    return result;
}

QList<Offer> useful(const QHash<Facet, int>& counts, int total, int limit) {
    if (total < 2) return {};
    QList<Offer> pinned;
    QList<Offer> others;
    const Facet app = Facet::content(Facet::Content::app);
    const Facet folder = Facet::content(Facet::Content::folder);
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const int n = it.value();
        // Only a chip that fits some hits but not all narrows the list: with a total of 10, counts
        // from 1 to 9 pass.
        if (n <= 0 || n >= total) continue;
        if (it.key() == app || it.key() == folder)
            pinned.append({it.key(), n});
        else
            others.append({it.key(), n});
    }
    // The nearer a chip comes to halving the list, the better: of 10 hits, a count of 5 has
    // distance 0 and a count of 9 has 0.4.
    const auto distance = [total](const Offer& o) {
        return std::fabs(static_cast<double>(o.count) / static_cast<double>(total) - 0.5);
    };
    std::sort(others.begin(), others.end(), [&](const Offer& a, const Offer& b) {
        const double da = distance(a);
        const double db = distance(b);
        // Counts of 1 and 3 out of 4 are equally far from half. The display order then decides, so
        // the choice does not depend on the hash's iteration order.
        if (da != db) return da < db;
        return a.facet.order() < b.facet.order();
    });
    // Pinned chips use up the limit first but are not cut: with a limit of 1 and both pinned, room
    // is 0 and two chips are returned.
    const qsizetype room = std::max<qsizetype>(0, limit - pinned.size());
    QList<Offer> result = pinned;
    result.append(others.mid(0, room));
    std::sort(result.begin(), result.end(),
              [](const Offer& a, const Offer& b) { return a.facet.order() < b.facet.order(); });
    return result;
}

} // namespace Facets
