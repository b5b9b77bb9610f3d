#pragma once

#include "Core/Search/SearchHit.h"

#include <QHash>
#include <QIcon>
#include <QString>

// The pictures of the result rows, each looked up once: the hit's own icon; for a path result the
// application's icon from its desktop entry, else the icon of the file's type, told by its name alone
// (the disk is never touched while painting); else the bundled symbol of the source.
// Main thread only (icon theme lookups are not thread-safe).
class HitIcons {
public:
    // The size of a row's picture.
    static constexpr int iconSize = 28;
    // The bundled symbol for hits of a source that bring no icon of their own.
    static QString symbolName(const QString& providerID);

    QIcon icon(const SearchHit& hit);
    // A bundled symbol by its name, in the panel's colours.
    QIcon symbol(const QString& name);

private:
    QIcon applicationIcon(const QString& entryPath);
    QIcon fileTypeIcon(const QString& path, bool folder);

    QHash<QString, QIcon> byKey_;           // image data by hit id, theme names, icon files
    QHash<QString, QIcon> byMimeType_;
    QHash<QString, QIcon> byApplication_;   // desktop entry path → icon
    QHash<QString, QString> iconNameByEntry_; // filled once from the installed applications
    bool entriesRead_ = false;
};
