#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Result paths the user collects across searches, in the order added, kept in memory only.
// Main thread only (the launcher's commands), like every other use of the shared tray.
class FileTray {
public:
    static FileTray& shared();

    const QStringList& paths() const { return paths_; }
    QList<QUrl> urls() const;

    // Adds the path, or removes it when it is already there. True when it was added.
    bool toggle(const QString& path);
    // Drops the paths where nothing exists any more (links followed); the rest keep their order.
    void prune();

private:
    QStringList paths_;
};
