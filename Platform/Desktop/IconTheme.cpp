/*
 * Finds the picture file for an icon name and size in the configured themes, the themes they
 * inherit and finally the unthemed folders, and has IconFile decode it. The search goes theme by
 * theme: the index is loaded on first use, a folder is chosen by size, and the name is looked up
 * in a remembered listing of that folder. Themes and listings are cached, misses included, and
 * lookups do not refresh them, so icons installed later may stay unseen until reloadShared makes
 * the next shared() call build a new instance.
 */
#include "Platform/Desktop/IconTheme.h"

#include "Platform/Desktop/DesktopKeyFile.h"
#include "Platform/Desktop/IconFile.h"
#include "Platform/Storage/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <climits>

namespace {

const QString indexGroup = QStringLiteral("Icon Theme");
const QString hicolor = QStringLiteral("hicolor");
// The kinds of picture a theme may hold, in the order of preference.
const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};
// Inherits chains longer than this are a loop or a joke.
constexpr int deepestInheritance = 8;

// A missing and a malformed number both give the fallback. Zero and negative numbers pass, so
// callers check the range themselves.
int number(const DesktopKeyFile& file, const QString& group, const QString& key, int fallback) {
    bool ok = false;
    const int value = file.string(group, key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The theme index separates its lists by commas, not semicolons.
QStringList commaList(const DesktopKeyFile& file, const QString& key) {
    QStringList items;
    for (const QString& item : file.string(indexGroup, key).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    return items;
}

} // namespace

// Compares unscaled sizes; findIn leaves out folders with another scale than 1 beforehand. A
// threshold folder of size 48 with threshold 2 takes 46 to 50.
bool IconTheme::Folder::matches(int wanted) const {
    switch (type) {
    case Type::fixed:
        return size == wanted;
    case Type::scalable:
        return minSize <= wanted && wanted <= maxSize;
    case Type::threshold:
        return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
}

// Counts in pixels at the folder's own scale, so the same gap weighs more in a scaled folder: a
// fixed size of 24 at scale 2 is |48 - 64| = 16 away from a wanted 32, at scale 1 only 8.
int IconTheme::Folder::distance(int wanted) const {
    const int scaled = wanted * scale;
    switch (type) {
    case Type::fixed:
        return std::abs(size * scale - scaled);
    case Type::scalable:
        if (scaled < minSize * scale) return minSize * scale - scaled;
        if (scaled > maxSize * scale) return scaled - maxSize * scale;
        return 0;
    case Type::threshold:
        if (scaled < (size - threshold) * scale) return (size - threshold) * scale - scaled;
        if (scaled > (size + threshold) * scale) return scaled - (size + threshold) * scale;
        return 0;
    }
    return INT_MAX;
}

IconTheme::IconTheme(QStringList themes, QStringList baseFolders, QStringList unthemedFolders)
    : themes_(std::move(themes)), baseFolders_(std::move(baseFolders)),
      unthemedFolders_(std::move(unthemedFolders)) {
    // Empty names, such as an unset theme name, are dropped. hicolor goes last unless the caller
    // already gave it a place, which it then keeps.
    themes_.removeAll(QString());
    if (!themes_.contains(hicolor)) themes_ << hicolor;
    themes_.removeDuplicates();
}

namespace {
std::unique_ptr<IconTheme> sharedTheme;
}

IconTheme& IconTheme::shared() {
    if (!sharedTheme) {
        QString fallback = QIcon::fallbackThemeName();
        // The constructor adds hicolor anyway, so naming it here would leave no real second theme.
        if (fallback.isEmpty() || fallback == hicolor) fallback = QStringLiteral("Adwaita");
        // The order is the precedence: of two files equally suited in one theme folder, the one
        // from the user's own folders is found before the system's.
        QStringList bases{AppPaths::home() + QStringLiteral("/.icons"),
                          AppPaths::dataHome() + QStringLiteral("/icons")};
        QStringList unthemed;
        for (const QString& folder : AppPaths::dataDirs()) {
            bases << folder + QStringLiteral("/icons");
            unthemed << folder + QStringLiteral("/pixmaps");
        }
        bases.removeDuplicates();
        sharedTheme = std::make_unique<IconTheme>(QStringList{QIcon::themeName(), fallback}, bases, unthemed);
    }
    return *sharedTheme;
}

// Ends the life of the instance, so a reference obtained from shared() must not be kept across
// this call.
void IconTheme::reloadShared() {
    sharedTheme.reset();
}

// Names are joined into paths, so a separator or a dot name could lead out of the folder being
// searched. Theme names, which also come from Inherits lines, pass the same test.
bool IconTheme::isIconName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name != QStringLiteral(".") && name != QStringLiteral("..");
}

// The result points into themesByName_, which a later call may change by inserting; find is done
// with one theme before it asks for the next.
const IconTheme::Theme* IconTheme::theme(const QString& name) {
    auto known = themesByName_.constFind(name);
    if (known == themesByName_.constEnd()) {
        std::optional<Theme> made;
        if (isIconName(name)) {
            Theme theme;
            std::optional<DesktopKeyFile> index;
            for (const QString& base : baseFolders_) {
                const QString root = base + QLatin1Char('/') + name;
                if (!QFileInfo(root).isDir()) continue;
                // Every base folder holding the theme counts, so a user's folder can add icons to
                // a system theme without an index of its own.
                theme.roots << root;
                // The first index.theme found describes the theme (read like any file from outside).
                if (!index) index = DesktopKeyFile::read(root + QStringLiteral("/index.theme"));
            }
            // Without a usable index the theme stays known but has neither folders nor parents, so
            // nothing is found through it.
            if (index && index->hasGroup(indexGroup)) {
                theme.inherits = commaList(*index, QStringLiteral("Inherits"));
                QStringList folders = commaList(*index, QStringLiteral("Directories")) +
                                      commaList(*index, QStringLiteral("ScaledDirectories"));
                folders.removeDuplicates();
                for (const QString& path : folders) {
                    // A folder of the theme lies inside it.
                    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) ||
                        path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                        continue;
                    Folder folder;
                    folder.path = path;
                    folder.size = number(*index, path, QStringLiteral("Size"), 0);
                    if (folder.size <= 0) continue;
                    // Absent limits fall back to the size itself: a scalable folder of size 48
                    // with neither limit matches 48 only.
                    folder.minSize = number(*index, path, QStringLiteral("MinSize"), folder.size);
                    folder.maxSize = number(*index, path, QStringLiteral("MaxSize"), folder.size);
                    folder.threshold = number(*index, path, QStringLiteral("Threshold"), 2);
                    // A scale of 0 would make every distance 0 and the folder look like a perfect
                    // fit.
                    folder.scale = std::max(1, number(*index, path, QStringLiteral("Scale"), 1));
                    const QString type = index->string(path, QStringLiteral("Type"));
                    // A missing or unknown type counts as a threshold folder.
                    folder.type = type == QLatin1String("Fixed")      ? Folder::Type::fixed
                                  : type == QLatin1String("Scalable") ? Folder::Type::scalable
                                                                      : Folder::Type::threshold;
                    theme.folders << folder;
                }
            }
            if (!theme.roots.isEmpty()) made = std::move(theme);
        }
        // An unknown theme is stored as an empty optional, so asking again does not search the
        // disk.
        known = themesByName_.insert(name, std::move(made));
    }
    return known->has_value() ? &**known : nullptr;
}

std::optional<QString> IconTheme::fileIn(const QString& folder, const QString& name) {
    auto listing = listings_.constFind(folder);
    if (listing == listings_.constEnd()) {
        // Listing a folder opens no file in it; what a name stands for is checked when it is read.
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        listing = listings_.insert(folder, QSet<QString>(names.begin(), names.end()));
    }
    for (const QString& extension : extensions) {
        if (listing->contains(name + extension)) return folder + QLatin1Char('/') + name + extension;
    }
    return std::nullopt;
}

// Looks first for a folder of scale 1 that fits the size, in index order, then for the nearest one
// among all folders, scaled ones included.
QString IconTheme::findIn(const Theme& theme, const QString& name, int size) {
    for (const Folder& folder : theme.folders) {
        if (folder.scale != 1 || !folder.matches(size)) continue;
        for (const QString& root : theme.roots)
            if (std::optional<QString> file = fileIn(root + QLatin1Char('/') + folder.path, name))
                return *file;
    }
    QString closest;
    int best = INT_MAX;
    for (const Folder& folder : theme.folders) {
        const int distance = folder.distance(size);
        // Only a strictly smaller distance replaces the find, so a tie goes to the folder listed
        // first: for 32, sizes 24 and 40 are both 8 away. Folders that cannot improve the result
        // are not even listed.
        if (distance >= best) continue;
        for (const QString& root : theme.roots) {
            if (std::optional<QString> file = fileIn(root + QLatin1Char('/') + folder.path, name)) {
                closest = *file;
                best = distance;
                break;
            }
        }
    }
    return closest;
}

QString IconTheme::find(const QString& name, int size) {
    if (!isIconName(name)) return QString();
    // Shared by all starting themes, so each name is searched at most once and circular
    // inheritance ends.
    QSet<QString> seen;
    for (const QString& first : themes_) {
        // The theme, then the themes it inherits, breadth first.
        QStringList queue{first};
        // The starting theme is depth 0, so at most seven generations of parents follow.
        for (int depth = 0; !queue.isEmpty() && depth < deepestInheritance; ++depth) {
            QStringList next;
            for (const QString& themeName : queue) {
                if (seen.contains(themeName)) continue;
                seen.insert(themeName);
                const Theme* found = theme(themeName);
                if (!found) continue;
                const QString file = findIn(*found, name, size);
                // Any size found in an earlier theme wins over a better fitting one in a later
                // theme.
                if (!file.isEmpty()) return file;
                next << found->inherits;
            }
            queue = next;
        }
    }
    // These folders carry no size information, so the first one holding the name wins whatever
    // size was asked for.
    for (const QString& folder : unthemedFolders_)
        if (std::optional<QString> file = fileIn(folder, name)) return *file;
    return QString();
}

// A null icon can mean that no file was found or that IconFile could not use the one found; no
// other candidate is tried then.
QIcon IconTheme::icon(const QString& name, int size) {
    const QString file = find(name, size);
    return file.isEmpty() ? QIcon() : IconFile::icon(file);
}
