#pragma once

#include "Platform/FileIndex/AbstractMetadataQuery.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The built-in self-test: every launch and "--test" put the program's own rules to check groups that
// call the pure functions and tables of the other parts directly, plus a few live probes of the file
// index. It never stops at the first broken rule; every group appends what it found to one report.
//
// Threads: main thread only. run() returns once the synchronous groups have run and the first probe of
// the asynchronous tail has been started; the completion follows later on the main thread, exactly once.
namespace SelfCheck {

struct Report {
    QStringList failures; // a rule is broken
    QStringList warnings; // a check could not be carried out, or the machine is in a doubtful state
    bool operator==(const Report&) const = default;
};

using Completion = std::function<void(const Report&)>;
// Counts what the file index holds under one folder; answers once on the main thread, -1 after 5 s.
using CountProbe = std::function<void(const QString& scope, std::function<void(int)> completion)>;

struct Context;

// One check group: its number in the run order and what it does with the report.
struct Group {
    int number = 0;
    std::function<void(Context&)> run;
};

// What a run talks to. defaultEnvironment() is the program's own; tests replace pieces.
struct Environment {
    QList<Group> groups;                     // in run order
    MetadataQueryFactory queryFactory;       // the live index queries of the waiting groups
    std::function<bool()> indexBuilding;     // the index is still being built for the first time
    CountProbe probe;                        // the count probe of the tail; without one the tail is skipped
    QString tempFolder;                      // private; the scratch folders of a run are made in it
    QStringList applicationFolders;          // the folders the tail expects installed applications in
    QStringList userFolders;                 // the folders the user works in (documents, desktop, downloads)
    std::optional<QStringList> indexRoots;   // the folders the index covers; none: it may hold any folder
    std::function<void(bool)> setIndexBlind; // the process-wide health flag
    std::function<void(const QStringList&)> writeHealthReport;
    double waitSeconds = 30; // the blocking index waits
};

// Shared by the groups of one run; only the report outlives it.
struct Context {
    Report& report;
    const Environment& environment;
    std::optional<int> counterCheck; // group 20's count; group 21 runs only when it is above 0

    void fail(const QString& message) { report.failures << message; }
    void warn(const QString& message) { report.warnings << message; }
};

// Every group 1 … 70 of the program, with the real index and probes.
Environment defaultEnvironment();

void run(Completion completion);
void run(const Environment& environment, Completion completion);

// The tail alone (for its tests): the empty-folder probe, the application folders, the user folders,
// the health flag and report, then the completion.
void runTail(const Environment& environment, std::shared_ptr<Report> report, Completion completion);

// The folders of the list the index can hold anything of: inside one of its roots or holding one. A check
// that asks the index about a folder it cannot hold would judge the roots, not the index.
QStringList indexedFolders(const Environment& environment, const QStringList& folders);
// Why an index check was skipped: "der Dateiindex erfasst nur ["/daten"] und damit " followed by `what`.
QString outsideTheIndex(const Environment& environment, const QString& what);

// The blocking index wait: starts the query and turns the main loop in steps of 0.05 s, holding user
// input back, until the first gathering ends or the time is up. The count, or none after the time-out
// or when the index could not answer; either way the query is stopped and nothing stays connected to it.
std::optional<int> awaitCount(AbstractMetadataQuery& query, double timeoutSeconds);

// Message values: a list as ["a", "b"], a score cut to a whole number, a double in its shortest exact
// form with at least one decimal ("3.0").
QString listText(const QStringList& items);
QString nestedListText(const QList<QStringList>& lists);
QString wholeNumber(double value);
QString fullNumber(double value);

// A scratch folder made with mkdir, never through an existing symbolic link; a leftover plain folder of
// the same name is emptied first. False when it could not be made.
bool makeScratchFolder(const QString& path);
// Removes the folder and what is in it without following symbolic links; errors are ignored.
void removeScratchFolder(const QString& path);

} // namespace SelfCheck
