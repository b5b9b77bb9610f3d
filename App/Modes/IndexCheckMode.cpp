/*
 * Compares what the file index knows with what lies on disk and turns the two counts into a
 * printed verdict and an exit status. The measurement answers through a callback while run turns
 * the event loop.
 */
#include "App/Modes/IndexCheckMode.h"

#include "Core/Health/IndexWatch.h"
#include "Platform/Console.h"
#include "Platform/Dispatch.h"

namespace {

// The texts of the check, in one place.
const QString counts = QStringLiteral("im Index: %1   auf der Platte: %2");
const QString noAnswer = QStringLiteral("keine Antwort");
const QString noVerdict = QStringLiteral("KEIN URTEIL — der Dateiindex hat nicht geantwortet");
const QString complete = QStringLiteral("in Ordnung");
const QString incomplete = QStringLiteral("UNVOLLSTAENDIG");

constexpr double stepSeconds = 0.05;

} // namespace

namespace IndexCheckMode {

int run(const QStringList& words) {
    QStringList folders;
    for (const QString& word : words)
        if (!word.startsWith(QStringLiteral("--"))) folders << word;
    if (folders.isEmpty()) folders = IndexWatch::folders();

    bool waiting = true;
    // Stays negative when the index gives no answer; that case must be sorted out before
    // isIncomplete judges the counts.
    int indexed = -1;
    int onDisk = 0;
    // The callback writes to locals of run by reference, so run may not return before waiting has
    // become false.
    IndexWatch::measure(folders, [&](int indexedCount, int onDiskCount) {
        indexed = indexedCount;
        onDisk = onDiskCount;
        waiting = false;
    });
    // No limit of its own: the measurement's probes end their waits themselves.
    while (waiting)
        Dispatch::pump(3600, stepSeconds, [&] { return !waiting; });

    Console::print(counts.arg(indexed < 0 ? noAnswer : QString::number(indexed)).arg(onDisk));
    if (indexed < 0) {
        Console::print(noVerdict);
        return 2;
    }
    if (IndexWatch::isIncomplete(indexed, onDisk)) {
        Console::print(incomplete);
        return 1;
    }
    Console::print(complete);
    return 0;
}

} // namespace IndexCheckMode
