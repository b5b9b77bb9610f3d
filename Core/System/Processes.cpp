#include "Core/System/Processes.h"

#include "Core/DecimalParser.h"
#include "Platform/Desktop/ProcessTable.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringView>

#include <cerrno>
#include <csignal>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace Processes {

namespace {

// The service's German texts.
QString systemRefusal(const QString& name) {
    return QStringLiteral("„%1“ gehört zum System und wird nicht beendet.").arg(name);
}
QString replacedRefusal(const RunningProcess& process) {
    return QStringLiteral(
               "„%1“ läuft nicht mehr unter PID %2; die Nummer gehört jetzt einem anderen Prozess.")
        .arg(process.name)
        .arg(process.pid);
}

constexpr double quitWait = 0.4;
constexpr double forceQuitWait = 0.3;

std::mutex tableLock;
std::shared_ptr<ProcessTable>& currentTable() {
    static std::shared_ptr<ProcessTable> table = ProcessTable::system();
    return table;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The kernel keeps 15 bytes of a command name; a longer listed name still names the same process.
bool sameCommand(const QString& listed, const QString& kernel) {
    return listed == kernel || (listed.toUtf8().left(15) == kernel.toUtf8() && kernel.toUtf8().size() == 15);
}

// The listed process is still the one behind the pid: same start time when we know it, else same name.
bool stillTheSame(const RunningProcess& process, const ProcessTable::Status& now) {
    if (process.startTime != 0) return now.startTime == process.startTime;
    return sameCommand(process.name, now.command);
}

KillResult end(const RunningProcess& process, bool force) {
    if (isProtected(process)) return KillResult::refused(systemRefusal(process.name));
    const std::shared_ptr<ProcessTable> t = table();
    const std::optional<ProcessTable::Status> now = t->status(process.pid);
    // Gone already (or only waiting to be collected by its parent): nothing to signal.
    if (!now || now->zombie) return KillResult::ended();
    if (!stillTheSame(process, *now)) return KillResult::refused(replacedRefusal(process));

    if (force) {
        t->signal(process.pid, SIGKILL);
    } else {
        QList<std::uint32_t> windows;
        for (const ProcessTable::Application& app : t->applications())
            if (app.pid == process.pid) windows = app.windows;
        if (windows.isEmpty() || !t->closeWindows(windows)) t->signal(process.pid, SIGTERM);
    }
    t->pause(force ? forceQuitWait : quitWait);

    const int probe = t->signal(process.pid, 0);
    if (probe == 0) {
        // A child of ours that ended stays in the table until collected; it is not running.
        const auto after = t->status(process.pid);
        return after && !after->zombie ? KillResult::stillRunning() : KillResult::ended();
    }
    return probe == EPERM ? KillResult::stillRunning() : KillResult::ended();
}

} // namespace

std::shared_ptr<ProcessTable> table() {
    std::lock_guard guard(tableLock);
    return currentTable();
}

std::shared_ptr<ProcessTable> setTable(std::shared_ptr<ProcessTable> table) {
    std::lock_guard guard(tableLock);
    std::swap(currentTable(), table);
    return table;
}

const QSet<QString>& refuseToKill() {
    static const QSet<QString> names = [] {
        QSet<QString> set{
            QStringLiteral("kernel_task"),
            QStringLiteral("launchd"),
            QStringLiteral("WindowServer"),
            QStringLiteral("loginwindow"),
            QStringLiteral("SystemUIServer"),
            QStringLiteral("Finder"),
            QStringLiteral("Dock"),
            QStringLiteral("coreaudiod"),
            QStringLiteral("opendirectoryd"),
            QStringLiteral("securityd"),
            QStringLiteral("mds"),
            QStringLiteral("Tastlin"),
        };
        // The Linux session's own processes: ending one of them ends or breaks the desktop. The kernel
        // lists this program under its file name, "tastlin", so other copies of it are protected too.
        set.unite(QSet<QString>{
            QStringLiteral("tastlin"),
            QStringLiteral("systemd"),
            QStringLiteral("init"),
            QStringLiteral("kthreadd"),
            QStringLiteral("Xorg"),
            QStringLiteral("Xwayland"),
            QStringLiteral("gnome-shell"),
            QStringLiteral("plasmashell"),
            QStringLiteral("kwin_x11"),
            QStringLiteral("kwin_wayland"),
            QStringLiteral("dbus-daemon"),
            QStringLiteral("dbus-broker"),
            QStringLiteral("pipewire"),
            QStringLiteral("wireplumber"),
            QStringLiteral("systemd-logind"),
            QStringLiteral("gdm3"),
            QStringLiteral("sddm"),
            QStringLiteral("lightdm"),
        });
        return set;
    }();
    return names;
}

bool isProtected(const RunningProcess& process) {
    return refuseToKill().contains(process.name) || process.pid <= 1 || process.pid == ::getpid();
}

QList<RunningProcess> parseTable(const QByteArray& output) {
    QString text;
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(output);
        if (decoder.hasError()) return {};
    }
    QList<RunningProcess> result;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype i = 0;
        const auto skipBlanks = [&] {
            while (i < line.size() && isBlank(line[i]))
                ++i;
        };
        const auto word = [&] {
            const qsizetype start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            return line.mid(start, i - start);
        };
        skipBlanks();
        const QStringView pidField = word();
        skipBlanks();
        const QStringView rssField = word();
        if (i >= line.size()) continue; // fewer than three fields
        const QStringView command = line.mid(i + 1);
        if (command.isEmpty()) continue;

        const auto pid = DecimalParser::parseInt64(pidField);
        const auto rss = DecimalParser::parseInt64(rssField);
        if (!pid || !rss || *pid < std::numeric_limits<std::int32_t>::min() ||
            *pid > std::numeric_limits<std::int32_t>::max())
            continue;
        RunningProcess process;
        process.pid = static_cast<std::int32_t>(*pid);
        // ps gives the kernel's command name, which is no path on Linux; kernel threads carry slashes in it
        // ("kworker/0:1"), so only a real path is cut to its last component.
        // A command that ends in "/" (any process can call itself "/") keeps its name as it is.
        const QString name = command.toString();
        const QString last = name.section(QLatin1Char('/'), -1);
        process.name = name.startsWith(QLatin1Char('/')) && !last.isEmpty() ? last : name;
        // A size beyond the 64-bit range (or a negative one) is no size: memory unknown.
        if (*rss >= 0 && *rss <= std::numeric_limits<std::int64_t>::max() / 1024)
            process.memory = *rss * 1024;
        result << process;
    }
    return result;
}

QList<RunningProcess> fromPS() {
    const std::optional<QByteArray> output = table()->psOutput();
    return output ? parseTable(*output) : QList<RunningProcess>{};
}

QList<RunningProcess> all() {
    const std::shared_ptr<ProcessTable> t = table();
    const QList<RunningProcess> processTable = fromPS();
    QHash<std::int32_t, qsizetype> index;
    // The first line of a pid wins: walk backwards so that earlier lines overwrite later ones.
    for (qsizetype i = processTable.size() - 1; i >= 0; --i)
        index.insert(processTable[i].pid, i);

    QList<RunningProcess> result;
    QSet<std::int32_t> listed;
    for (const ProcessTable::Application& app : t->applications()) {
        if (app.name.isEmpty() || listed.contains(app.pid)) continue;
        RunningProcess process;
        process.pid = app.pid;
        process.name = app.name;
        process.bundleID = app.desktopID;
        process.icon = HitIcon::fromDesktopIcon(app.icon);
        process.isApp = true;
        if (const auto found = index.constFind(app.pid); found != index.cend())
            process.memory = processTable[*found].memory;
        listed.insert(app.pid);
        result << process;
    }
    for (qsizetype i = 0; i < processTable.size(); ++i) {
        const RunningProcess& process = processTable[i];
        if (index.value(process.pid) != i || listed.contains(process.pid)) continue;
        result << process;
    }
    // A process that has ended but not yet been collected by its parent is no longer running: the quit
    // actions count it as ended, so it is not listed either.
    QList<RunningProcess> running;
    running.reserve(result.size());
    for (RunningProcess& process : result) {
        const auto status = t->status(process.pid);
        if (status && status->zombie) continue;
        if (status) process.startTime = status->startTime;
        running << std::move(process);
    }
    return running;
}

KillResult quit(const RunningProcess& process) {
    return end(process, false);
}

KillResult forceQuit(const RunningProcess& process) {
    return end(process, true);
}

} // namespace Processes
