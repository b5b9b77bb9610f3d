/*
 * Maps a window's process, instance and class to a desktop id, and an id to its file and display
 * name. forWindow tries the launch record of the process first, then the cache, then file names,
 * and last the contents of the entries, so the costlier searches run only when the cheaper ones
 * fail. Searches follow the order of applicationFolders, which reads the environment anew on each
 * call. Matches by name or class are shared between threads through one locked table.
 */
#include "Platform/DesktopIdLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <mutex>

namespace {

const QString suffix = QStringLiteral(".desktop");

// The id of a file below one of the folders: its relative path with "/" turned into "-".
QString idOf(const QString& path, const QStringList& folders) {
    // With /usr/share/applications among the folders, /usr/share/applications/kde/okular.desktop
    // becomes kde-okular.desktop. A path below none of them keeps just its file name.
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
    for (const QByteArray& entry : file.readAll().split('\0')) {
        // The "=" in this prefix keeps it from matching the _PID variable as well; 26 and 30 are
        // the lengths of the two prefixes.
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            path = entry.mid(26);
        else if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPid = entry.mid(30).toLongLong();
    }
    // Children inherit the variables; only the launched process itself is that application.
    if (path.isEmpty() || launchedPid != pid || !path.endsWith(".desktop")) return std::nullopt;
    return idOf(QFile::decodeName(path), DesktopIdLookup::applicationFolders());
}

QStringList desktopFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDir::Name);
}

// The value of a key in the [Desktop Entry] group; the file's other groups (actions) are skipped.
QHash<QString, QString> entryValues(const QString& path) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
    QTextStream stream(&file);
    bool inEntry = false;
    QString line;
    while (stream.readLineInto(&line)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        // The first occurrence of a key wins; later duplicates are ignored.
        if (!values.contains(key)) values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

std::mutex cacheLock;
QHash<QString, QString> foundByClass;

} // namespace

namespace DesktopIdLookup {

QStringList applicationFolders() {
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(dataHome + QStringLiteral("/applications"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // cleanPath drops trailing slashes, so /usr/share/ and /usr/share become one folder;
    // removeDuplicates keeps the earlier position and with it the precedence.
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(QDir::cleanPath(dir) + QStringLiteral("/applications"));
    folders.removeDuplicates();
    return folders;
}

std::optional<QString> filePath(const QString& desktopId) {
    if (!desktopId.endsWith(suffix) || desktopId.contains(QLatin1Char('/'))) return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        const QString direct = folder + QLatin1Char('/') + desktopId;
        if (QFileInfo(direct).isFile()) return direct;
        // "vendor-app.desktop" may also live as vendor/app.desktop.
        const qsizetype dash = desktopId.indexOf(QLatin1Char('-'));
        // Only the first dash is turned into a folder: a-b-c.desktop is also tried as
        // a/b-c.desktop, but not as a/b/c.desktop.
        if (dash > 0) {
            const QString nested =
                folder + QLatin1Char('/') + desktopId.left(dash) + QLatin1Char('/') + desktopId.mid(dash + 1);
            if (QFileInfo(nested).isFile()) return nested;
        }
    }
    return std::nullopt;
}

std::optional<QString> forWindow(qint64 pid, const QString& instance, const QString& windowClass) {
    // Comes before the cache and is not stored in it: this answer belongs to the pid, while the
    // cache is keyed by instance and class.
    if (const auto launched = launchedDesktopFile(pid)) return launched;
    if (instance.isEmpty() && windowClass.isEmpty()) return std::nullopt;

    const QString cacheKey = instance + QLatin1Char('\n') + windowClass;
    {
        std::lock_guard guard(cacheLock);
        const auto cached = foundByClass.constFind(cacheKey);
        if (cached != foundByClass.constEnd()) return *cached;
    }
    // Takes the lock itself, so it must not be called with the lock held. The search runs
    // unlocked; two threads may both do it, and the later insert replaces the earlier.
    const auto remember = [&](const QString& id) {
        std::lock_guard guard(cacheLock);
        foundByClass.insert(cacheKey, id);
        return std::optional<QString>(id);
    };

    QStringList names;
    // Class "Firefox" with instance "Navigator" gives Firefox, firefox, Navigator, navigator, so
    // the class is tried before the instance.
    for (const QString& name : {windowClass, instance})
        if (!name.isEmpty()) names << name << name.toLower();
    names.removeDuplicates();
    for (const QString& name : names)
        if (filePath(name + suffix)) return remember(name + suffix);

    const QStringList folders = applicationFolders();
    for (const QString& name : names) {
        // The leading dot demands a whole last component: "nautilus" finds
        // org.gnome.Nautilus.desktop but not mynautilus.desktop.
        const QString ending = QLatin1Char('.') + name + suffix;
        for (const QString& folder : folders)
            for (const QString& file : desktopFiles(folder))
                if (file.endsWith(ending, Qt::CaseInsensitive)) return remember(file);
    }
    // Comes last because it opens and parses entry after entry until one matches. The comparison
    // is case-sensitive.
    if (!windowClass.isEmpty())
        for (const QString& folder : folders)
            for (const QString& file : desktopFiles(folder))
                if (entryValues(folder + QLatin1Char('/') + file).value(QStringLiteral("StartupWMClass")) ==
                    windowClass)
                    return remember(file);

    // Not cached: the application may get its entry later.
    return (windowClass.isEmpty() ? instance : windowClass).toLower() + suffix;
}

std::optional<QString> displayName(const QString& desktopId) {
    const std::optional<QString> path = filePath(desktopId);
    if (!path) return std::nullopt;
    const QHash<QString, QString> values = entryValues(*path);
    // A missing or empty translation falls through to the next key.
    for (const char* key : {"Name[de_DE]", "Name[de]", "Name"}) {
        const QString name = values.value(QString::fromLatin1(key));
        if (!name.isEmpty()) return name;
    }
    return std::nullopt;
}

} // namespace DesktopIdLookup
