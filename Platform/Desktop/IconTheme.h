#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Icons of the desktop's icon theme, found by the freedesktop icon theme rules: the theme, the themes it
// inherits, the fallback theme and hicolor, each a folder of that name in every base folder; within a
// theme a folder of the exact size first, else the closest; last the unthemed pictures. The pictures are
// read through IconFile, so no file found here can block the window. Qt's own theme loader reads them
// without such care and is kept away from the disk (see WindowedStart).
// Main thread only: the listings are cached without a lock.
class IconTheme {
public:
    // Themes in order of preference (hicolor is added when missing), searched in the base folders.
    IconTheme(QStringList themes, QStringList baseFolders, QStringList unthemedFolders);

    // The user's theme as Qt names it, its fallback (Adwaita outside a full desktop session, where Qt
    // knows only hicolor, which has no file-type icons), in $HOME/.icons, $XDG_DATA_HOME/icons and every
    // $XDG_DATA_DIRS/icons; unthemed pictures in $XDG_DATA_DIRS/pixmaps.
    static IconTheme& shared();
    // Tests: the next shared() reads the environment and the folders again.
    static void reloadShared();

    // Whether the text can name a theme icon: not empty, no path separator (an Icon= value such as
    // "../../x" names a file relative to nothing, not an icon).
    static bool isIconName(const QString& name);

    // The file of the icon at a pixel size, empty when there is none.
    QString find(const QString& name, int size);
    // find() and its picture; a null icon when there is none or it is refused.
    QIcon icon(const QString& name, int size);

private:
    struct Folder {
        QString path; // relative to the theme's folder
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        int scale = 1;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
        bool matches(int wanted) const;
        int distance(int wanted) const;
    };
    struct Theme {
        QStringList roots; // the theme's folder in each base folder that has it
        QList<Folder> folders;
        QStringList inherits;
    };

    const Theme* theme(const QString& name);
    // The icon's file in one theme (without the themes it inherits).
    QString findIn(const Theme& theme, const QString& name, int size);
    // The file name of the icon in a folder, by a listing read once.
    std::optional<QString> fileIn(const QString& folder, const QString& name);

    QStringList themes_;
    QStringList baseFolders_;
    QStringList unthemedFolders_;
    QHash<QString, std::optional<Theme>> themesByName_;
    QHash<QString, QSet<QString>> listings_;
};
