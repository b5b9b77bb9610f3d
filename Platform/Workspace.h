#pragma once

#include "Platform/DesktopEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Starting applications and opening files and URLs. Calls return at once: programs are started detached,
// with an argument vector and never through a shell. The result says whether the start succeeded (the
// program could be run), not what the program did afterwards. Callable from any thread; the launcher
// calls it from hit actions on the main thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Starts the application (or, as its own program decides, brings it forward).
    virtual bool launch(const DesktopEntry& application) = 0;
    // Opens a file, folder or URL with the user's default application (xdg-open).
    virtual bool open(const QString& fileOrUrl) = 0;
    // Opens the files (paths or URLs) with the given application.
    virtual bool openWith(const QStringList& files, const DesktopEntry& application) = 0;

    // The real implementation.
    static std::shared_ptr<Workspace> system();
};

// The desktop implementation: Exec lines through DesktopEntries::commandLines, Terminal=true entries
// through "x-terminal-emulator -e", files and URLs through xdg-open.
class SystemWorkspace : public Workspace {
public:
    bool launch(const DesktopEntry& application) override;
    bool open(const QString& fileOrUrl) override;
    bool openWith(const QStringList& files, const DesktopEntry& application) override;

    // The argument vectors (program first) that start the application with the files.
    static QList<QStringList> commandsFor(const DesktopEntry& application, const QStringList& files);
    // The argument vector that opens a file or URL with the default application.
    static QStringList openCommand(const QString& fileOrUrl);
};
