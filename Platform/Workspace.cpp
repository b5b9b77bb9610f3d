#include "Platform/Workspace.h"

#include "Platform/DesktopEntries.h"
#include "Platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

bool startDetached(const QStringList& command, const QString& workingFolder) {
    if (command.isEmpty()) return false;
    // Qt resolves a bare program name through PATH itself; no shell sees the arguments.
    const bool started = QProcess::startDetached(command.front(), command.mid(1), workingFolder);
    if (!started) Log::write(QStringLiteral("could not start ") + command.front());
    return started;
}

bool startAll(const QList<QStringList>& commands, const DesktopEntry& application) {
    if (commands.isEmpty()) {
        Log::write(QStringLiteral("no usable Exec line in ") + application.path);
        return false;
    }
    // A missing working folder would make every start fail; the launcher's own folder is the fallback.
    const QString folder =
        QFileInfo(application.workingFolder).isDir() ? application.workingFolder : QString();
    bool all = true;
    for (const QStringList& command : commands)
        all = startDetached(command, folder) && all;
    return all;
}

} // namespace

std::shared_ptr<Workspace> Workspace::system() {
    static const std::shared_ptr<Workspace> instance = std::make_shared<SystemWorkspace>();
    return instance;
}

QList<QStringList> SystemWorkspace::commandsFor(const DesktopEntry& application, const QStringList& files) {
    QList<QStringList> commands = DesktopEntries::commandLines(application, files);
    if (application.terminal) {
        for (QStringList& command : commands)
            command = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + command;
    }
    return commands;
}

QStringList SystemWorkspace::openCommand(const QString& fileOrUrl) {
    // xdg-open reads a leading "-" as an option; a relative path is made absolute so that no file name can
    // pose as one. Anything with a scheme is a URL and passes as it is.
    const QUrl url(fileOrUrl);
    const bool hasScheme = !url.scheme().isEmpty() && url.scheme().size() > 1;
    QString target = fileOrUrl;
    if (!hasScheme && !QDir::isAbsolutePath(fileOrUrl)) target = QFileInfo(fileOrUrl).absoluteFilePath();
    return {QStringLiteral("xdg-open"), target};
}

bool SystemWorkspace::launch(const DesktopEntry& application) {
    return startAll(commandsFor(application, {}), application);
}

bool SystemWorkspace::open(const QString& fileOrUrl) {
    if (fileOrUrl.isEmpty()) return false;
    return startDetached(openCommand(fileOrUrl), QString());
}

bool SystemWorkspace::openWith(const QStringList& files, const DesktopEntry& application) {
    return startAll(commandsFor(application, files), application);
}
