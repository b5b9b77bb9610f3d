#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Removing an application together with what it left in the user's folders. An application is a
// desktop entry; what belongs to it ("the bundle") is the entry itself plus, when it is the user's own
// and lies in the home folder, the program its Exec starts (an AppImage, or the program's own folder).
// Its identifier is the desktop id without ".desktop". Leftovers are found by identifier in the user's
// XDG folders and by the program's name in four of them. Nothing is deleted: everything goes to the
// Trash. Applications installed by a package manager (system folders, Flatpak, Snap) are refused.
//
// Threads: every operation runs synchronously on the caller's thread (the main thread for the launcher
// and the command line) and shares no mutable state; size() walks at most 20,001 entries per item.
namespace AppUninstaller {

struct Item {
    QString path;
    QString kind; // German label of where it lies
    std::int64_t bytes = 0;
    bool operator==(const Item&) const = default;
};

struct Refusal {
    enum class Kind { notAnApp, systemApp, noBundleID, ourselves };
    Kind kind = Kind::notAnApp;
    QString subject; // the path given (notAnApp) or its last component (systemApp, noBundleID)

    QString description() const;
    bool operator==(const Refusal&) const = default;
};

struct Checked {
    QString bundleID;               // set when accepted
    std::optional<Refusal> refusal; // set when refused
    bool ok() const { return !refusal; }
};

// Whether the path names an application that may be removed, and its identifier.
Checked check(const QString& appPath);
// The bundle first ("Programm"), then its leftovers; never fails (unreadable folders are skipped).
QList<Item> related(const QString& appPath, const QString& bundleID);
// Whether a folder entry belongs to the identifier: equal, or followed by "." or "-". Case-sensitive.
bool matches(const QString& entry, const QString& bundleID);
// Asks running instances to quit (no waiting), then moves every item to the Trash. The paths that could
// not be moved, in item order.
QStringList moveToTrash(const QList<Item>& items, const QString& bundleID);

// The logical size: a file or link as itself (links are never followed), a folder as the sum over its
// tree, stopping after 20,001 entries. 0 when nothing is there.
std::int64_t size(const QString& path);

// Lower-case names whose search by name is skipped: system components and shared launchers keep folders
// of these names that belong to no single application.
const QSet<QString>& appleOwnedNames();
// The prefixes of applications that are the system's (checked on the given and on the canonical path).
QStringList systemPrefixes();

} // namespace AppUninstaller
