#pragma once

#include "Platform/Clock.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The index check: how many items the file index knows under the user's main folders against how many
// lie there on disk. The launcher runs it when its panel opens, at most once every 600 seconds and
// never twice at once, and shows the outcome through AppHealth; the command line measures directly.
//
// Main thread only: the state lives there, the probes answer there and the completions run there. Only
// the count on disk runs on a worker; it touches nothing but its own total.
namespace IndexWatch {

using CountProbe = std::function<void(const QString& scope, std::function<void(int count)> completion)>;
using Completion = std::function<void(int indexed, int onDisk)>;

inline constexpr int diskCountLimit = 200'000;
inline constexpr double checkIntervalSeconds = 600;

// The folders measured, made once on first use: the folder TASTLIN_INDEX_ORDNER names (an empty value
// counts as unset), else the Documents, Desktop and Downloads folders (the user's, often localised, and
// the literal English ones where they exist beside them).
const QStringList& folders();
// The same, read from the environment now.
QStringList foldersFromEnvironment();

// Probes every folder at once and counts what lies on disk; the completion runs once, on the main
// thread, with (-1, 0) at once for no folders. A probe that timed out makes the indexed total -1. A
// relative folder is taken from the working folder, for the probe and the count alike.
void measure(const QStringList& folders, Completion completion);

// Measures `folders()` when due, updates the health flags and line, then calls back; does nothing (and
// never calls back) while a measurement runs or when the last one completed 600 seconds ago or less.
void checkIfDue(std::function<void()> then);
bool running();

// The verdict: a timed-out probe (-1) and fewer than 200 items on disk give none.
bool isIncomplete(int indexed, int onDisk);
// "<indexed> im Index, <onDisk> auf der Platte", with " — UNVOLLSTAENDIG" when incomplete.
QString summaryLine(int indexed, int onDisk);

// Files and folders below the folders, hidden ones skipped and links not followed, stopping at `limit`
// across all folders. A folder that cannot be read adds nothing. Blocks; any thread.
int countOnDisk(const QStringList& folders, int limit = diskCountLimit);

// Test seams: the probe, the clock and the folders of checkIfDue (unset members fall back to the
// program's own), and a state as at launch.
struct Services {
    CountProbe probe;
    std::shared_ptr<Clock> clock;
    std::optional<QStringList> folders;
};
void setServices(Services services);
void resetState();

} // namespace IndexWatch
