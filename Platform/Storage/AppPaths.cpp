#include "Platform/Storage/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <mutex>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString xdgFolder(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(AppPaths::home() + QLatin1Char('/') + fallbackBelowHome);
}

QString userFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    // Qt answers the home folder itself when xdg-user-dirs names no such folder; that is no user folder.
    if (path.isEmpty() || QDir::cleanPath(path) == AppPaths::home()) return QString();
    return QDir::cleanPath(path);
}

} // namespace

namespace AppPaths {

QString home() {
    return QDir::cleanPath(QDir::homePath());
}

QString dataHome() {
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString configHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString cacheHome() { return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }

QString stateHome() { return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")); }

QStringList dataDirs() {
    QStringList folders;
    const QStringList listed =
        qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : listed) {
        // Relative entries are invalid by the XDG rules and would depend on the working folder.
        if (QDir::isAbsolutePath(folder)) folders << QDir::cleanPath(folder);
    }
    if (folders.isEmpty()) folders << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return folders;
}

bool ensurePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    // Others lose their access; the owner's own bits stay as the user set them (a folder made read-only
    // stays read-only).
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return false;
    const mode_t mode = st.st_mode & 0700;
    return (st.st_mode & 07777) == mode || ::chmod(name.constData(), mode) == 0;
}

QString dataFolder() {
    const QString folder = dataHome() + QStringLiteral("/Tastlin");
    ensurePrivateFolder(folder);
    return folder;
}

QString dataFile(const QString& name) {
    return dataFolder() + QLatin1Char('/') + name;
}

QString settingsFile() {
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Tastlin/Tastlin.conf");
}

QString cacheFolder() {
    const QString folder = xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/Tastlin");
    ensurePrivateFolder(folder);
    return folder;
}

QString tempFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/Tastlin");
        if (ensurePrivateFolder(folder)) return folder;
    }
    // Without a runtime folder: one folder per user in the temporary folder, so that every run finds the
    // same one again (the file index of a one-shot command line is reused, not built anew and left behind).
    // QDir::tempPath() is empty when TMPDIR names no folder; then the system's /tmp stands in, never "/".
    QStringList bases;
    const QString chosen = QDir::tempPath();
    if (!chosen.isEmpty() && QDir::isAbsolutePath(chosen)) bases << QDir::cleanPath(chosen);
    if (!bases.contains(QStringLiteral("/tmp"))) bases << QStringLiteral("/tmp");
    for (const QString& base : bases)
        if (const QString folder = userTempFolder(base); !folder.isEmpty()) return folder;
    // The per-user name is taken by someone else: a private folder for this process alone, made with
    // mkdtemp so that nobody can plant it beforehand.
    static std::mutex lock;
    static QString made;
    std::lock_guard guard(lock);
    if (made.isEmpty() || !QDir(made).exists()) {
        for (const QString& base : bases) {
            QByteArray pattern = QFile::encodeName(base) + "/Tastlin-XXXXXX";
            if (char* path = ::mkdtemp(pattern.data())) {
                made = QFile::decodeName(path);
                break;
            }
        }
    }
    return made;
}

QString userTempFolder(const QString& base) {
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) return QString();
    const QString folder = QDir::cleanPath(base) + QStringLiteral("/Tastlin-") + QString::number(::geteuid());
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return QString();
    // A name in a shared folder may have been made by someone else first: only a real folder (no symbolic
    // link) of this user, closed to everyone else, is taken.
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), st.st_mode & 0700) != 0) return QString();
    return folder;
}

QString documentsFolder() {
    return userFolder(QStandardPaths::DocumentsLocation);
}
QString desktopFolder() {
    return userFolder(QStandardPaths::DesktopLocation);
}
QString downloadsFolder() {
    return userFolder(QStandardPaths::DownloadLocation);
}
QString picturesFolder() {
    return userFolder(QStandardPaths::PicturesLocation);
}

QStringList userDirectories() {
    QStringList folders;
    QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
    // The file holds eight short lines; anything much larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return folders;
    const QString homeFolder = home();
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QStringLiteral("XDG_")) || !line.contains(QStringLiteral("_DIR="))) continue;
        QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (value == QStringLiteral("$HOME") || value.startsWith(QStringLiteral("$HOME/")))
            value = homeFolder + value.mid(5);
        else if (!QDir::isAbsolutePath(value))
            continue;
        value = QDir::cleanPath(value);
        if (value != homeFolder && !folders.contains(value)) folders << value;
    }
    return folders;
}

bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    if (path == folder) return true;
    if (folder.endsWith(QLatin1Char('/'))) return path.startsWith(folder);
    return path.size() > folder.size() && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

QString abbreviatingHome(const QString& path, const QString& homeFolder) {
    if (homeFolder.isEmpty() || homeFolder == QStringLiteral("/") || !isInside(path, homeFolder)) return path;
    return QStringLiteral("~") + path.mid(homeFolder.size());
}

} // namespace AppPaths
