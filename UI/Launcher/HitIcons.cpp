/*
 * Finds the picture for a result row by going from the most specific source to the most general.
 * icon() starts with what the hit carries, goes on to the application or file type for path
 * results, and ends with the symbol of the hit's source. Lookups are kept in hash tables, failed
 * ones included as null icons, so a missing theme name or file is not searched for again at every
 * paint. Nothing is dropped from these tables while the object lives.
 */
#include "UI/Launcher/HitIcons.h"

#include "Core/Search/Facet.h"
#include "Core/Search/Provider.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/IconFile.h"
#include "Platform/Desktop/IconTheme.h"
#include "UI/Launcher/LauncherListState.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Symbols.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QPixmap>

namespace {

// An Icon= value: an absolute path is a picture file, a bare name a theme icon; anything else (a relative
// path) names nothing.
QIcon desktopIcon(const QString& value) {
    if (value.startsWith(QLatin1Char('/'))) return IconFile::icon(value);
    return IconTheme::shared().icon(value, HitIcons::iconSize);
}

} // namespace

QString HitIcons::symbolName(const QString& providerID) {
    if (providerID == ProviderID::calc) return QStringLiteral("equal.square");
    if (providerID == ProviderID::processes) return QStringLiteral("gearshape.2");
    if (providerID == ProviderID::snippets) return QStringLiteral("text.quote");
    if (providerID == ProviderID::clipboard) return QStringLiteral("doc.on.clipboard");
    return QStringLiteral("magnifyingglass");
}

QIcon HitIcons::symbol(const QString& name) {
    // Symbols, hit images, theme names and files share one table; the prefix keeps equal names of
    // different kinds apart.
    const QString key = QStringLiteral("symbol:") + name;
    auto found = byKey_.constFind(key);
    if (found != byKey_.constEnd()) return *found;
    // Drawn once in the panel's secondary colour: the rows stand on a dark background whatever the
    // desktop's palette says.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The symbol is drawn at 28 - 4 = 24 pixels, a little smaller than the other icons, and for
    // the screen's pixel ratio so that it stays sharp on scaled displays.
    const QPixmap image = Symbols::image(name, iconSize - 4, LauncherPanel::secondaryLabelColor(), ratio);
    QIcon made = image.isNull() ? QIcon() : QIcon(image);
    byKey_.insert(key, made);
    return made;
}

QIcon HitIcons::icon(const SearchHit& hit) {
    if (hit.icon) {
        const HitIcon& own = *hit.icon;
        switch (own.kind) {
        case HitIcon::Kind::imageData: {
            const QString key = QStringLiteral("image:") + hit.id;
            auto found = byKey_.constFind(key);
            if (found != byKey_.constEnd()) return *found;
            QPixmap pixmap;
            pixmap.loadFromData(own.bytes);
            QIcon made = pixmap.isNull() ? QIcon() : QIcon(pixmap);
            byKey_.insert(key, made);
            if (!made.isNull()) return made;
            break;
        }
        case HitIcon::Kind::themeName:
        case HitIcon::Kind::filePath: {
            // The kind is part of the key because the same text could be a theme name in one hit
            // and a file in another.
            const QString key = (own.kind == HitIcon::Kind::themeName ? QStringLiteral("theme:")
                                                                      : QStringLiteral("file:")) +
                                own.text;
            auto found = byKey_.constFind(key);
            QIcon made;
            if (found != byKey_.constEnd()) {
                made = *found;
            } else {
                made = own.kind == HitIcon::Kind::themeName ? IconTheme::shared().icon(own.text, iconSize)
                                                            : IconFile::icon(own.text);
                byKey_.insert(key, made);
            }
            // A remembered miss is null too and leaves the switch, so the hit still gets its path
            // icon or symbol.
            if (!made.isNull()) return made;
            break;
        }
        }
    }
    if (LauncherListState::pathProviders().contains(hit.providerID)) {
        QIcon made;
        if (hit.id.endsWith(QStringLiteral(".desktop"))) made = applicationIcon(hit.id);
        // applicationIcon() already falls back to the generic program icon, so a desktop entry
        // gets here only when the theme lacks even that.
        if (made.isNull())
            made = fileTypeIcon(hit.id, hit.facets.contains(Facet::content(Facet::Content::folder)));
        if (!made.isNull()) return made;
    }
    return symbol(symbolName(hit.providerID));
}

QIcon HitIcons::applicationIcon(const QString& entryPath) {
    auto found = byApplication_.constFind(entryPath);
    if (found != byApplication_.constEnd()) return *found;
    // A flag rather than a test for an empty table: with no applications installed, the entries
    // would otherwise be read again for each new path.
    if (!entriesRead_) {
        entriesRead_ = true;
        for (const DesktopEntry& entry : DesktopEntries::shared()->applications())
            iconNameByEntry_.insert(entry.path, entry.icon);
    }
    const QString name = iconNameByEntry_.value(entryPath);
    QIcon made;
    if (!name.isEmpty()) made = desktopIcon(name);
    if (made.isNull()) made = IconTheme::shared().icon(QStringLiteral("application-x-executable"), iconSize);
    byApplication_.insert(entryPath, made);
    return made;
}

QIcon HitIcons::fileTypeIcon(const QString& path, bool folder) {
    // MatchExtension judges by the name without opening the file. A name cannot tell a folder, so
    // that comes from the hit's facet: a folder called "a.txt" is still looked up as
    // inode/directory.
    static const QMimeDatabase database;
    const QMimeType type = folder ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                  : database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QString key = type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
    auto found = byMimeType_.constFind(key);
    if (found != byMimeType_.constEnd()) return *found;
    QIcon made;
    if (type.isValid()) {
        // From the exact type to its family: image/png asks for "image-png" first, then for
        // "image-x-generic".
        made = IconTheme::shared().icon(type.iconName(), iconSize);
        if (made.isNull()) made = IconTheme::shared().icon(type.genericIconName(), iconSize);
    }
    if (made.isNull())
        made = IconTheme::shared().icon(folder ? QStringLiteral("folder") : QStringLiteral("text-x-generic"),
                                        iconSize);
    byMimeType_.insert(key, made);
    return made;
}
