#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A small, best-effort bridge from a window to the desktop entry of its application, and from a desktop
// id to the application's name. Reads the freedesktop application folders on every call that needs them.
namespace DesktopIdLookup {

// $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS entry's applications folder; the first folder
// holding an id wins.
QStringList applicationFolders();
std::optional<QString> filePath(const QString& desktopId);

// In this order: the desktop file GLib recorded in the process's environment when it launched exactly
// this process; a file named after the window class or instance (as given or lowercased); a reverse-DNS
// file ending in ".<class>.desktop"; an entry whose StartupWMClass is the class. When none is found the
// lowercased class plus ".desktop" stands in, the id most programs use, so a program without an
// installed entry (an AppImage, say) is still recognised by the tables that list it.
std::optional<QString> forWindow(qint64 pid, const QString& instance, const QString& windowClass);

// The entry's German name when it has one, else its Name; nothing without an entry.
std::optional<QString> displayName(const QString& desktopId);

} // namespace DesktopIdLookup
