/*
 * Toggles and prunes an ordered list of paths, comparing them as plain strings, so two spellings
 * of one file are two entries.
 */
#include "Core/Files/FileTray.h"

#include <QFileInfo>

FileTray& FileTray::shared() {
    static FileTray tray;
    return tray;
}

QList<QUrl> FileTray::urls() const {
    QList<QUrl> urls;
    urls.reserve(paths_.size());
    for (const QString& path : paths_)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

bool FileTray::toggle(const QString& path) {
    // One match is enough: a path is appended below only after this search missed.
    const qsizetype index = paths_.indexOf(path);
    if (index >= 0) {
        paths_.removeAt(index);
        return false;
    }
    paths_.append(path);
    return true;
}

void FileTray::prune() {
    paths_.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
}
