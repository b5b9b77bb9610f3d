/*
 * Maps a window to a desktop id, and a desktop id to a name to show. The process's own environment
 * is consulted before the shared application list, so a window whose launch was recorded is
 * settled without loading that list. An id returned here need not have an installed entry; looking
 * up its name then gives nothing.
 */
#include "Platform/Desktop/DesktopIdLookup.h"

#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/DesktopKeyFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString suffix = QStringLiteral(".desktop");

// The id of a file below one of the folders: its relative path with "/" turned into "-".
QString idOf(const QString& path, const QStringList& folders) {
    // The added slash keeps a sibling such as "applications-old" from matching. Below a listed
    // folder, "kde/foo.desktop" becomes "kde-foo.desktop".
    for (const QString& folder : folders)
        if (path.startsWith(folder + QLatin1Char('/')))
            return path.mid(folder.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
    return QFileInfo(path).fileName();
}

std::optional<QString> launchedDesktopFile(qint64 pid) {
    if (pid <= 0) return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray path;
    qint64 launchedPid = 0;
    // The block is NUL-separated; 26 and 30 are the prefix lengths including "=". An unparsable
    // pid becomes 0, which cannot equal the positive pid asked for.
    for (const QByteArray& entry : file.readAll().split('\0')) {
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            path = entry.mid(26);
        else if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPid = entry.mid(30).toLongLong();
    }
    // Children inherit the variables; only the launched process itself is that application.
    if (path.isEmpty() || launchedPid != pid || !path.endsWith(".desktop")) return std::nullopt;
    return idOf(QFile::decodeName(path), DesktopEntries::applicationFolders());
}

} // namespace

namespace DesktopIdLookup {

std::optional<QString> forWindow(qint64 pid, const QString& instance, const QString& windowClass) {
    if (const auto launched = launchedDesktopFile(pid)) return launched;
    if (instance.isEmpty() && windowClass.isEmpty()) return std::nullopt;

    const std::shared_ptr<const DesktopEntries> entries = DesktopEntries::shared();
    QStringList names;
    // Order is preference: class before instance, each as given before lowercased. "Firefox" and
    // "firefox" leave just those two names.
    for (const QString& name : {windowClass, instance})
        if (!name.isEmpty()) names << name << name.toLower();
    names.removeDuplicates();
    for (const QString& name : names)
        if (entries->byDesktopId(name + suffix)) return name + suffix;

    for (const QString& name : names) {
        // The leading dot demands a whole last component: "edit" does not match
        // "org.example.gedit.desktop".
        const QString ending = QLatin1Char('.') + name + suffix;
        for (const DesktopEntry& entry : entries->applications())
            if (entry.id.endsWith(ending, Qt::CaseInsensitive)) return entry.id;
    }
    // Without this check, an empty class would match the first entry that sets no StartupWMClass.
    if (!windowClass.isEmpty())
        for (const DesktopEntry& entry : entries->applications())
            if (entry.startupWMClass == windowClass) return entry.id;

    return (windowClass.isEmpty() ? instance : windowClass).toLower() + suffix;
}

std::optional<QString> displayName(const QString& desktopId) {
    if (!desktopId.endsWith(suffix)) return std::nullopt;
    const std::optional<DesktopEntry> entry = DesktopEntries::shared()->byDesktopId(desktopId);
    if (!entry) return std::nullopt;
    // The launcher speaks German whatever the session's locale, and so do the names it shows.
    const std::optional<DesktopKeyFile> file = DesktopKeyFile::read(entry->path);
    // The file is read again because the shared list holds names in the user's locale; if that
    // fails, the listed name serves.
    const QString name = file ? file->localeString(QStringLiteral("Desktop Entry"), QStringLiteral("Name"),
                                                   QStringLiteral("de_DE"))
                              : QString();
    return name.isEmpty() ? entry->name : name;
}

} // namespace DesktopIdLookup
