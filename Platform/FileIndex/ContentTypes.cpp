/*
 * Classifies files into a bit set by MIME type and lets type identifiers be tested against those
 * bits. A MIME name or a directory entry's name is first resolved to a QMimeType through one
 * shared database, then treeFor() turns that into bits. bitsForTreeIdentifier() and hasOwnType()
 * work on identifiers and finished bits alone, without the database. typeDataSignature()
 * fingerprints the data files on disk, so stored bits can be recognised as derived from other
 * data.
 */
#include "Platform/FileIndex/ContentTypes.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>
#include <QStandardPaths>
#include <string>
#include <unordered_map>

namespace ContentTypes {

namespace {

// These sets are compared with QMimeType::name() by exact match and follow no inheritance: a
// format not listed falls through to the later tests in treeFor().
const QSet<QString>& wordProcessing() {
    static const QSet<QString> names{
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.template"),
        QStringLiteral("application/vnd.oasis.opendocument.text"),
        QStringLiteral("application/vnd.oasis.opendocument.text-template"),
        QStringLiteral("application/vnd.ms-word.document.macroenabled.12"),
        QStringLiteral("application/x-iwork-pages-sffpages"),
        QStringLiteral("application/vnd.apple.pages"),
        QStringLiteral("application/epub+zip"),
    };
    return names;
}

const QSet<QString>& spreadsheets() {
    static const QSet<QString> names{
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.template"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet-template"),
        QStringLiteral("application/vnd.ms-excel.sheet.macroenabled.12"),
        QStringLiteral("application/x-iwork-numbers-sffnumbers"),
        QStringLiteral("application/vnd.apple.numbers"),
    };
    return names;
}

const QSet<QString>& presentations() {
    static const QSet<QString> names{
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.template"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation-template"),
        QStringLiteral("application/vnd.ms-powerpoint.presentation.macroenabled.12"),
        QStringLiteral("application/x-iwork-keynote-sffkey"),
        QStringLiteral("application/vnd.apple.keynote"),
    };
    return names;
}

QMimeDatabase& database() {
    // Constructed on first use; C++ makes that initialisation thread-safe, which matters because
    // treeForEntry() may be running on several threads.
    static QMimeDatabase db;
    return db;
}

// The first matching test decides, so the order is part of the rule. A desktop entry, for one, is
// a kind of plain text in the shared MIME database and would become text if the text test came
// first.
std::uint8_t treeFor(const QMimeType& type) {
    const QString name = type.name();
    if (name == QLatin1String("inode/directory")) return folder;
    if (name == QLatin1String("application/x-desktop")) return applicationBundle;
    if (name == QLatin1String("application/pdf")) return content | compositeContent | pdf;
    // The office formats are zip files underneath; they are decided before the archive test below.
    if (wordProcessing().contains(name)) return content | compositeContent;
    // Unlike the other office formats, spreadsheets get no compositeContent, so that bit alone
    // does not find every office document.
    if (spreadsheets().contains(name)) return content | spreadsheet;
    if (presentations().contains(name)) return content | compositeContent | presentation;
    // inherits() follows parent types, so source code and markup count as text. So does an SVG
    // image, which descends from XML and thus from plain text: it gets content | text = 2 | 4 = 6
    // here, before the image test.
    if (name == QLatin1String("text/plain") || type.inherits(QStringLiteral("text/plain")))
        return content | text;
    if (name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("audio/")) ||
        name.startsWith(QLatin1String("video/")))
        return content;
    // Archives, executables, libraries and unknown data are items, but no content.
    return 0;
}

} // namespace

std::uint8_t treeForMimeType(const QString& mimeName) {
    const QMimeType type = database().mimeTypeForName(mimeName);
    // An unknown name yields 0, just as an archive does: still an item, but with no kind.
    if (!type.isValid()) return 0;
    return treeFor(type);
}

std::uint8_t treeForEntry(std::string_view utf8Name, bool isFolder) {
    // The flag outranks the name: a folder called notes.pdf is a folder, without any lookup.
    if (isFolder) return folder;
    // Cached per extension; a name without one (README, Makefile) is looked up by its whole name. The
    // cache is per thread, so the crawl asks without a lock.
    const size_t dot = utf8Name.rfind('.');
    // Only the last extension counts, so backup.tar.gz gives ".gz". A leading or trailing dot
    // makes no extension: ".bashrc" and "draft." are looked up whole.
    const bool byExtension = dot != std::string_view::npos && dot > 0 && dot + 1 < utf8Name.size();
    std::string key(byExtension ? utf8Name.substr(dot) : utf8Name);
    // Folds ASCII letters only, which leaves multi-byte UTF-8 sequences intact and does not depend
    // on the locale.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    thread_local std::unordered_map<std::string, std::uint8_t> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Looked up under a fixed stand-in name, so the answer depends on the key alone.
    const QString keyText = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    // Report.PDF has the key ".pdf" and is probed as "x.pdf". MatchExtension looks at the name
    // only, so no such file need exist.
    const QString probe = byExtension ? QStringLiteral("x") + keyText : keyText;
    const std::uint8_t tree = treeFor(database().mimeTypeForFile(probe, QMimeDatabase::MatchExtension));
    // Tested before the insert, so the map peaks at 20001 entries. Clearing costs only repeated
    // lookups.
    if (cache.size() > 20000) cache.clear(); // odd extension-less names must not grow it forever
    cache.emplace(std::move(key), tree);
    return tree;
}

QString typeDataSignature() {
    // The compiled cache where there is one, else the source the database is read from.
    QStringList parts;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char* file : {"/mime/mime.cache", "/mime/packages/freedesktop.org.xml"}) {
            const QFileInfo info(dir + QLatin1String(file));
            if (!info.isFile()) continue;
            // Each part reads path:size:seconds. A changed time alone alters the signature, and
            // FileIndex::prepare() then types the index again.
            parts << info.filePath() + QLatin1Char(':') + QString::number(info.size()) + QLatin1Char(':') +
                         QString::number(info.lastModified().toSecsSinceEpoch());
            // Ends the search in this directory only; the next one still adds its own part, in
            // lookup order.
            break;
        }
    }
    return parts.join(QLatin1Char(';'));
}

std::optional<std::uint8_t> bitsForTreeIdentifier(const QString& identifier) {
    static const QHash<QString, std::uint8_t> bits{
        {QStringLiteral("public.item"), 0},
        {QStringLiteral("public.folder"), folder},
        {QStringLiteral("public.content"), content},
        {QStringLiteral("public.text"), text},
        {QStringLiteral("public.composite-content"), compositeContent},
        {QStringLiteral("public.spreadsheet"), spreadsheet},
        {QStringLiteral("public.presentation"), presentation},
        {QStringLiteral("com.apple.application-bundle"), applicationBundle},
        {QStringLiteral("com.adobe.pdf"), pdf},
    };
    auto it = bits.constFind(identifier);
    // Must stay distinct from 0: a mask test such as (tree & bits) == bits would accept every item
    // for 0.
    if (it == bits.constEnd()) return std::nullopt;
    return *it;
}

bool hasOwnType(std::uint8_t tree, const QString& identifier) {
    // The most specific identifier of a tree, as the queries name it.
    QString own;
    // Tested from most to least specific, since a tree carries its broader bits too. A
    // presentation is 2 | 8 | 32 = 42 and stops at public.presentation, so asking whether its own
    // type is public.composite-content or public.content gives false.
    if (tree & applicationBundle)
        own = QStringLiteral("com.apple.application-bundle");
    else if (tree & folder)
        own = QStringLiteral("public.folder");
    else if (tree & pdf)
        own = QStringLiteral("com.adobe.pdf");
    else if (tree & presentation)
        own = QStringLiteral("public.presentation");
    else if (tree & spreadsheet)
        own = QStringLiteral("public.spreadsheet");
    else if (tree & compositeContent)
        own = QStringLiteral("public.composite-content");
    else if (tree & text)
        own = QStringLiteral("public.text");
    else if (tree & content)
        own = QStringLiteral("public.content");
    else
        own = QStringLiteral("public.item");
    return own == identifier;
}

} // namespace ContentTypes
