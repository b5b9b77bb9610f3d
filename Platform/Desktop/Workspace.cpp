#include "Platform/Desktop/Workspace.h"

#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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

QString absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The folder that holds the item (the item itself for the root).
QString enclosingFolder(const QString& path) {
    const QString clean = absolute(path);
    const QString parent = QFileInfo(clean).path();
    return parent.isEmpty() ? clean : parent;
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
    const QString refusal = DesktopEntries::launchPlan(application, files).refusal;
    if (!refusal.isEmpty()) {
        Log::write(refusal);
        return false;
    }
    return startAll(commandsFor(application, files), application);
}

QStringList SystemWorkspace::terminalCommand() {
    // $TERMINAL is the user's own choice and may carry options ("kitty --single-instance"); it is split
    // into words like a command line but never handed to a shell.
    const QStringList chosen = QProcess::splitCommand(qEnvironmentVariable("TERMINAL"));
    if (!chosen.isEmpty()) return chosen;
    return {QStringLiteral("x-terminal-emulator")};
}

bool SystemWorkspace::openTerminal(const QString& folder) {
    // The folder is the working folder, not an argument, so no name can pose as a terminal option.
    const QString path = absolute(folder);
    if (!QFileInfo(path).isDir()) {
        Log::write(QStringLiteral("no folder for a terminal: ") + path);
        return false;
    }
    return startDetached(terminalCommand(), path);
}

bool SystemWorkspace::reveal(const QString& path) {
    if (path.isEmpty()) return false;
    const QString item = absolute(path);
    const QString folder = enclosingFolder(item);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return open(folder);

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)} << QString();
    // A file manager started on demand may take a while to answer; the call never blocks the caller.
    // Without one on the bus the daemon answers with an error at once and the folder is opened instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* finished) {
            if (finished->isError()) {
                Log::write(QStringLiteral("file manager did not answer: ") + finished->error().message());
                startDetached(openCommand(folder), QString());
            }
            finished->deleteLater();
        });
    return true;
}

bool SystemWorkspace::isOpenableAddress(const QUrl& address) {
    if (!address.isValid()) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QStringLiteral("https")) return !address.host().isEmpty();
    if (scheme == QStringLiteral("mailto")) return !address.path().isEmpty();
    return false;
}

bool SystemWorkspace::openUrl(const QUrl& address) {
    if (!isOpenableAddress(address)) {
        Log::write(QStringLiteral("refused to open an address that is neither https nor mailto"));
        return false;
    }
    return startDetached({QStringLiteral("xdg-open"), address.toString(QUrl::FullyEncoded)}, QString());
}

QList<QStringList> SystemWorkspace::keyboardSettingsCommands() {
    struct Desktop {
        QString name;
        QStringList command;
    };
    const QList<Desktop> known = {
        {QStringLiteral("gnome"), {QStringLiteral("gnome-control-center"), QStringLiteral("keyboard")}},
        {QStringLiteral("kde"), {QStringLiteral("systemsettings"), QStringLiteral("kcm_keys")}},
        {QStringLiteral("xfce"), {QStringLiteral("xfce4-keyboard-settings")}},
    };
    // A machine may carry several desktops' tools; the one the user runs now comes first.
    const QStringList current = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':');
    QList<QStringList> first, rest;
    for (const Desktop& desktop : known)
        (current.contains(desktop.name) ? first : rest).append(desktop.command);
    return first + rest;
}

bool SystemWorkspace::openKeyboardSettings() {
    for (const QStringList& command : keyboardSettingsCommands()) {
        if (QStandardPaths::findExecutable(command.front()).isEmpty()) continue;
        if (startDetached(command, QString())) return true;
    }
    return false;
}
