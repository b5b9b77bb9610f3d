#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// What the process service needs from the system: the process table as "ps" prints it, the applications
// that show windows, facts about one pid from /proc, and the signals. One real implementation, a fake in
// the tests. Every operation may be called from any thread.
class DesktopEntries;

class ProcessTable {
public:
    // A process that shows windows on the desktop.
    struct Application {
        std::int32_t pid = 0;
        QString name;
        std::optional<QString> desktopID;
        QString icon; // the desktop entry's Icon: a theme name or an absolute path; empty without one
        QList<std::uint32_t> windows; // X11 window ids, in the window manager's order
        QString executable;           // /proc/<pid>/exe; empty when it cannot be read
    };

    // What /proc says about a pid right now.
    struct Status {
        QString command;             // the kernel's short name (at most 15 bytes)
        std::uint64_t startTime = 0; // clock ticks after boot; with the pid it names one process for good
        bool zombie = false;         // ended, waiting for its parent to collect it
    };

    virtual ~ProcessTable() = default;

    // The standard output of `/bin/ps -Ao pid=,rss=,comm=`; none when it cannot be run.
    virtual std::optional<QByteArray> psOutput() = 0;
    // The applications with managed windows; empty without an X11 display (also under Wayland, which
    // gives no other program's windows away).
    virtual QList<Application> applications() = 0;
    // None when the pid does not exist (or /proc cannot be read).
    virtual std::optional<Status> status(std::int32_t pid) = 0;
    // Asks the window manager to close these windows (_NET_CLOSE_WINDOW); false when that could not be sent.
    virtual bool closeWindows(const QList<std::uint32_t>& windows) = 0;
    // kill(2): 0 on success, otherwise the errno value.
    virtual int signal(std::int32_t pid, int signalNumber) = 0;
    // Blocks the calling thread.
    virtual void pause(double seconds) = 0;

    // The process table of this machine.
    static std::shared_ptr<ProcessTable> system();
};

namespace ProcessTableDetail {

// The contents of /proc/<pid>/stat read as a Status; none when the line is malformed.
std::optional<ProcessTable::Status> parseStat(const QByteArray& stat);

// What the window system tells about the process behind a window.
struct WindowOwner {
    std::int32_t pid = 0;
    QString instanceName; // WM_CLASS, first part
    QString windowClass;  // WM_CLASS, second part
    QString executable;   // /proc/<pid>/exe; empty when it cannot be read
};
// The one place that turns a window's process into the application the user sees: its desktop entry (by
// window class, else by executable) gives name, desktop id and icon; without one the WM_CLASS class, else
// the instance, else the executable's name stands as the name. An empty name leaves the process out.
ProcessTable::Application describeApplication(const WindowOwner& owner, const DesktopEntries& entries);

} // namespace ProcessTableDetail
