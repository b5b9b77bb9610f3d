#pragma once

#include <QString>
#include <optional>

// A small, best-effort bridge from a window to the desktop entry of its application, and from a desktop
// id to the application's name, on the program's one list of installed applications (DesktopEntries).
namespace DesktopIdLookup {

// In this order: the desktop file GLib recorded in the process's environment when it launched exactly
// this process; an entry named after the window class or instance (as given or lowercased); a reverse-DNS
// entry ending in ".<class>.desktop"; an entry whose StartupWMClass is the class. When none is found the
// lowercased class plus ".desktop" stands in, the id most programs use, so a program without an
// installed entry (an AppImage, say) is still recognised by the tables that list it.
std::optional<QString> forWindow(qint64 pid, const QString& instance, const QString& windowClass);

// The entry's German name when it has one, else its Name; nothing without an entry.
std::optional<QString> displayName(const QString& desktopId);

} // namespace DesktopIdLookup
