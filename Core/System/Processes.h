#pragma once

#include "Core/System/RunningProcess.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>

class ProcessTable;

// The process service: what runs (applications first, then the rest of the process table) and ending one
// politely or by force. It keeps no state besides the protected names and the table it talks to.
// Threads: all() may run anywhere (the process source calls it on its worker); quit and forceQuit run on
// the main thread after the user confirmed, and block it for their fixed wait.
namespace Processes {

struct KillResult {
    enum class Kind { refused, ended, stillRunning };
    Kind kind = Kind::ended;
    QString message; // the German refusal for `refused`, else empty

    static KillResult refused(QString message) { return {Kind::refused, std::move(message)}; }
    static KillResult ended() { return {Kind::ended, {}}; }
    static KillResult stillRunning() { return {Kind::stillRunning, {}}; }
    bool operator==(const KillResult&) const = default;
};

// Applications first, in the window manager's order, then every other process. Blocks while ps runs.
QList<RunningProcess> all();
// Polite end: closes the application's windows through the window manager, else SIGTERM; waits 0.4 s.
KillResult quit(const RunningProcess& process);
// Forced end: SIGKILL; waits 0.3 s.
KillResult forceQuit(const RunningProcess& process);

// Names that are never ended (exact, case-sensitive).
const QSet<QString>& refuseToKill();
// A protected name, pid 1 and below (kill(0) and kill(-1) reach whole groups), or this program itself.
bool isProtected(const RunningProcess& process);

// The process table from ps, in its own order.
QList<RunningProcess> fromPS();
// The parsing half of fromPS: `ps -Ao pid=,rss=,comm=` output into processes; unusable lines are skipped.
QList<RunningProcess> parseTable(const QByteArray& output);

// The table the service talks to (the system's unless replaced). Tests put a fake in and get the old one
// back.
std::shared_ptr<ProcessTable> table();
std::shared_ptr<ProcessTable> setTable(std::shared_ptr<ProcessTable> table);

} // namespace Processes
