#pragma once

#include "Platform/Desktop/DesktopEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

// Starting applications and opening files and URLs. Calls return at once: programs are started detached,
// with an argument vector and never through a shell. The result says whether the start succeeded (the
// program could be run), not what the program did afterwards. Callable from any thread; the launcher
// calls it from hit actions on the main thread. reveal() is the one exception: call it on a thread with
// an event loop (the main thread), as its fallback waits for the file manager's answer there.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Starts the application (or, as its own program decides, brings it forward).
    virtual bool launch(const DesktopEntry& application) = 0;
    // Opens a file, folder or URL with the user's default application (xdg-open).
    virtual bool open(const QString& fileOrUrl) = 0;
    // Opens the files (paths or URLs) with the given application.
    virtual bool openWith(const QStringList& files, const DesktopEntry& application) = 0;

    // Starts the user's terminal with the folder as its working folder.
    virtual bool openTerminal(const QString& folder) = 0;
    // Shows the file or folder selected in the file manager; where none answers, opens its folder.
    virtual bool reveal(const QString& path) = 0;
    // Opens a web page (https) or a mail draft (mailto) with the default application. Any other scheme
    // is refused: addresses may come from outside (an update answer) and must not start arbitrary handlers.
    virtual bool openUrl(const QUrl& address) = 0;
    // Opens the desktop's keyboard settings. False when this desktop has none we know of.
    virtual bool openKeyboardSettings() = 0;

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
    bool openTerminal(const QString& folder) override;
    bool reveal(const QString& path) override;
    bool openUrl(const QUrl& address) override;
    bool openKeyboardSettings() override;

    // The argument vectors (program first) that start the application with the files.
    static QList<QStringList> commandsFor(const DesktopEntry& application, const QStringList& files);
    // The argument vector that opens a file or URL with the default application.
    static QStringList openCommand(const QString& fileOrUrl);
    // The terminal program: $TERMINAL (split into words, no shell), else x-terminal-emulator.
    static QStringList terminalCommand();
    // The keyboard settings of the known desktops, the current desktop's first (XDG_CURRENT_DESKTOP).
    static QList<QStringList> keyboardSettingsCommands();
    // Whether openUrl accepts the address.
    static bool isOpenableAddress(const QUrl& address);
};
