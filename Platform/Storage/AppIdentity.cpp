/*
 * Answers questions about the program's identity from compiled-in values and from the path of the
 * running executable. Where an override is set, it goes first. One mutex guards all overrides, and
 * getters return copies, so setting and reading may happen on different threads.
 */
#include "Platform/Storage/AppIdentity.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <mutex>

namespace {
std::mutex overrideLock;
std::optional<bool> runningOverride;
std::optional<QString> versionOverride;
std::optional<QString> buildOverride;
std::optional<QString> supportOverride;
std::optional<QString> executableOverride;

// Resolves the link to the real file; empty when that fails.
QString realExecutablePath() {
    // /proc/self/exe works before a QCoreApplication exists, unlike applicationFilePath().
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
} // namespace

namespace AppIdentity {

QString identifier() { return QString::fromLatin1(bundleIdentifier); }

QString version() {
    std::lock_guard guard(overrideLock);
    if (versionOverride) return *versionOverride;
    return QString::fromUtf8(TASTLIN_VERSION);
}

QString build() {
    std::lock_guard guard(overrideLock);
    if (buildOverride) return *buildOverride;
    return QString::fromUtf8(TASTLIN_BUILD);
}

QString supportAddress() {
    std::lock_guard guard(overrideLock);
    if (supportOverride) return *supportOverride;
    return QString::fromUtf8(TASTLIN_SUPPORT_ADDRESS);
}

QString executablePath() {
    {
        std::lock_guard guard(overrideLock);
        // An override naming a file that does not exist gives an empty path.
        if (executableOverride) return QFileInfo(*executableOverride).canonicalFilePath();
    }
    return realExecutablePath();
}

bool runningAsApp() {
    {
        std::lock_guard guard(overrideLock);
        if (runningOverride) return *runningOverride;
    }
    // Worked out once, at the first call that finds no override, and kept for the life of the
    // process. overrideExecutablePath() has no effect here because realExecutablePath() is asked
    // directly.
    static const bool installed = [] {
        const QString installedPath = QFileInfo(QString::fromUtf8(TASTLIN_INSTALLED_PATH)).canonicalFilePath();
        // Without the check for empty, two paths that both failed to resolve would be equal and
        // count as installed.
        return !installedPath.isEmpty() && installedPath == realExecutablePath();
    }();
    return installed;
}

void overrideExecutablePath(std::optional<QString> path) {
    std::lock_guard guard(overrideLock);
    executableOverride = std::move(path);
}

void overrideRunningAsApp(std::optional<bool> value) {
    std::lock_guard guard(overrideLock);
    runningOverride = value;
}

void overrideVersion(std::optional<QString> version, std::optional<QString> build) {
    std::lock_guard guard(overrideLock);
    // Both values are replaced together: passing only a version puts the build back to the
    // compiled one.
    versionOverride = std::move(version);
    buildOverride = std::move(build);
}

void overrideSupportAddress(std::optional<QString> address) {
    std::lock_guard guard(overrideLock);
    supportOverride = std::move(address);
}

} // namespace AppIdentity
