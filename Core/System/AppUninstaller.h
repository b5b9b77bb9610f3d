#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Removing an application together with what it left in the user's folders. An application is a desktop
// entry in the user's own applications folder ($XDG_DATA_HOME/applications); its identifier is the desktop
// id without ".desktop". Ownership is proven against every installed entry (user and system applications,
// Flatpak and Snap exports, autostart entries, linked entries); in doubt only the entry goes. What goes is,
// and never more than:
// - the entry itself;
// - the program its Exec starts, only when that is the user's own: a regular executable (ELF or script)
//   file owned by the user, inside the home folder, reached without any symbolic link, started directly
//   (no interpreter, launcher or runner in front of it, none behind it in its arguments) and started by no
//   other entry. Its folder goes instead of it only when named like the program and nobody else's: not the
//   home folder, no XDG base folder or user folder (Dokumente, Musik, …) or a parent of one, holding no
//   entry, no other program, nothing another entry starts, no version control, no documents of the user;
// - what carries the identifier in the user's XDG folders (by prefix for a reverse-domain identifier,
//   otherwise by exact name) and icon files named by it (hicolor and the top of the icon folder), unless
//   another installed id claims the name as well or better; and, with the user's own program named like
//   the application, what carries that program's name in four of them ("über den Namen erkannt"), unless
//   another installed entry goes by that name.
// Nothing is deleted: everything goes to the Trash, and only when it is still the file that was listed.
// Only processes whose executable is a listed program are asked to quit.
// Entries of a package manager (system folders, a user's copy of a system entry, Flatpak, Snap) are
// refused, as is an entry that starts this program.
//
// Threads: every operation runs synchronously on the caller's thread (the main thread for the launcher
// and the command line) and shares no mutable state; size() walks at most 20,001 entries per item.
namespace AppUninstaller {

struct Item {
    QString path;
    QString kind; // German label of where it lies
    std::int64_t bytes = 0;
    // The file the path named when it was listed (lstat); 0 when nothing was there. moveToTrash moves an
    // item only while its path still leads to this file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool folder = false; // a folder (not a link to one) when it was listed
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
// Asks the processes of the listed programs to quit (no waiting), then moves every item to the Trash:
// only when its path, through folders none of which became a link, still leads to the file noted when it
// was listed. The paths that were not moved, in item order.
QStringList moveToTrash(const QList<Item>& items, const QString& bundleID);
// The item for a path as it is now: its size and the file it names.
Item itemAt(const QString& path, const QString& kind);

// The logical size: a file or link as itself (links are never followed), a folder as the sum over its
// tree, stopping after 20,001 entries. 0 when nothing is there.
std::int64_t size(const QString& path);

// Lower-case names whose search by name is skipped: system components and shared launchers keep folders
// of these names that belong to no single application.
const QSet<QString>& appleOwnedNames();
// The prefixes of applications that are the system's (checked on the given and on the canonical path).
QStringList systemPrefixes();

} // namespace AppUninstaller
