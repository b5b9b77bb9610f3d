#pragma once

#include "Platform/Desktop/DesktopEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The installed applications, read from the freedesktop desktop entries: $XDG_DATA_HOME/applications,
// then each $XDG_DATA_DIRS/applications. The first folder that holds a desktop id decides about it, so a
// user's copy with Hidden=true removes a system entry. Entries that are hidden, not to be displayed or not
// of type Application are left out. This is the one place of the program that reads desktop entries.
// A DesktopEntries value is immutable after loading and may be read from any thread.
class DesktopEntries {
public:
    // Reads the folders now (each "<folder>" here is an applications folder, in order of precedence).
    static DesktopEntries load(const QStringList& applicationFolders, const QString& locale);
    // Reads the folders of the current environment with the user's locale.
    static DesktopEntries load();

    // The process-wide list, read once on first use (threads that arrive meanwhile wait for it).
    static std::shared_ptr<const DesktopEntries> shared();
    // Tests and a future refresh: the next shared() reads the folders again.
    static void reloadShared();

    // $XDG_DATA_HOME/applications, then every $XDG_DATA_DIRS/applications.
    static QStringList applicationFolders();
    // The locale of messages (LC_ALL, LC_MESSAGES, LANG), "C" when none is set.
    static QString userLocale();

    // Reads one entry file; none when it cannot be read or is not a displayable application.
    static std::optional<DesktopEntry> readEntry(const QString& path, const QString& id,
                                                 const QString& locale);

    // The applications: folder by folder in order of precedence, within a folder by desktop id.
    const QList<DesktopEntry>& applications() const { return applications_; }

    // By desktop id, with or without its ".desktop" ending.
    std::optional<DesktopEntry> byDesktopId(const QString& id) const;
    // The application a window belongs to, from its WM_CLASS instance and class names: StartupWMClass
    // first, then the desktop id (with or without a reverse-domain prefix), then the program's name.
    std::optional<DesktopEntry> byWindowClass(const QString& instanceName, const QString& className) const;
    // The application whose Exec starts this program (a name or a path; compared by base name).
    std::optional<DesktopEntry> byExecutable(const QString& executable) const;

    // The program an Exec line starts, as written: the word after "env" and its assignments
    // ("env VAR=x /usr/bin/foo %U" gives "/usr/bin/foo"); empty when there is none.
    static QString programWord(const QString& exec);
    // Its base name ("env VAR=x /usr/bin/foo %U" gives "foo").
    static QString programName(const QString& exec);

    // Splits an Exec value by the quoting rules of desktop entries: arguments separated by blanks,
    // double quotes around arguments with blanks, and \" \` \$ \\ inside quotes. Each argument comes
    // with whether it was quoted. None when the quoting is broken (an unclosed quote).
    struct ExecToken {
        QString text;
        bool quoted = false;
    };
    static std::optional<QList<ExecToken>> splitExec(const QString& exec);

    // The argument vectors that start the entry with the files or URLs (the program first). The field
    // codes are filled in: %f %u one file or URL, %F %U all of them, each as one argument whatever blanks or
    // semicolons it holds; %i "--icon" and the icon, %c the name, %k the entry's path, %% a "%"; the others
    // are dropped. Codes are expanded before anything else is decided, and a word that was only codes giving
    // nothing is removed. Standing alone, a code that finds no file gives no argument. An entry whose Exec
    // takes one file (%f, %u) and is given several is started once per file. Inside a quoted argument, or one
    // holding an escaped blank, a field code is dropped (the rules forbid it there, and a file name must
    // never become part of a script); a word left empty by that is dropped too. The word a shell runs as
    // its script ("sh -c …", "bash -lc …", also behind env or a terminal) is script text however it is
    // written: its codes are dropped and the files they asked for are passed after it as the script's
    // arguments ($1 …, after the shell's name as $0 when nothing else follows). Every word is looked at as
    // a possible shell, also an option's argument. Empty when Exec is empty or broken, or refused (below).
    static QList<QStringList> commandLines(const DesktopEntry& entry, const QStringList& files);

    // commandLines() with the reason when there are none: the line would put a file name into a command
    // text that no positional parameter reaches (a wrapper such as "flock <dir> -c …" or "script -qc …",
    // an interpreter's "-c"/"-e" text, env -S, a file among a shell's options). `refusal` is German.
    struct LaunchPlan {
        QList<QStringList> commands;
        QString refusal;
    };
    static LaunchPlan launchPlan(const DesktopEntry& entry, const QStringList& files);

private:
    QList<DesktopEntry> applications_;
    QHash<QString, qsizetype> byId_;
};
