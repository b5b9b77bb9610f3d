#pragma once

#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Desktop/RecentFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// The documents an application opened lately, from the desktop's list of recently used files. The list is
// parsed again only when the file changed (RecentFiles::cached). Callable from any thread.
namespace RecentDocuments {

// True when the list of recently used files exists and can be read as such.
bool storeIsReadable();

// The newest existing local documents of the application (most recent first, no path twice), at most limit.
QStringList forApplication(const DesktopEntry& application, int limit);
// The same for the installed application with that desktop id; empty for an unknown id.
QStringList forBundleID(const QString& desktopId, int limit);

// The same from bookmarks already read.
QStringList documents(const QList<RecentFiles::Bookmark>& bookmarks, const DesktopEntry& application,
                      int limit);

// Whether a program recorded in the list is this application: the program its exec starts has the base
// name of the one in the entry's Exec, or its name is the desktop id, the id's last dotted part or the
// entry's Name. Case is ignored.
bool belongsTo(const RecentFiles::Application& recorded, const DesktopEntry& application);

} // namespace RecentDocuments
