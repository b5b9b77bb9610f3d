/*
 * Compares two totals for the same folders, one from index probes and one from walking the disk,
 * and publishes a verdict. checkIfDue guards against overlapping and too frequent runs, then hands
 * the folders to measure, which starts the disk count on a worker and the probes from the calling
 * thread. Both sides report into one shared tally on the main thread, and whichever arrives last
 * triggers the completion. That completion updates the flags and line in AppHealth before the
 * caller is told.
 */
#include "Core/Health/IndexWatch.h"

#include "Core/Health/AppHealth.h"
#include "Core/Health/SelfCheckProbe.h"
#include "Platform/Dispatch.h"
#include "Platform/Storage/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

namespace IndexWatch {
namespace {

const QString countQueue = QStringLiteral("de.korlumenwerk.Tastlin.indexcount");

struct State {
    bool running = false;
    std::optional<double> lastCheck; // none: the distant past
    Services services;
};

State& state() {
    static State shared;
    return shared;
}

CountProbe probe() {
    if (state().services.probe) return state().services.probe;
    return [](const QString& scope, std::function<void(int)> completion) {
        SelfCheck::probeSpotlight(scope, std::move(completion));
    };
}

std::shared_ptr<Clock> clock() {
    return state().services.clock ? state().services.clock : Clock::system();
}

// Counts below one folder; returns false once the limit is reached.
bool countBelow(const QByteArray& folder, int limit, int& total) {
    // Each level of recursion holds its own directory stream open, so the loop leaves by break,
    // not return, to reach closedir.
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return true;
    bool more = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue; // hidden entries, "." and ".."
        // The total is shared by all levels and folders. With a limit of 3 the third entry ends
        // the whole walk, and false travels up through every caller.
        if (++total >= limit) {
            more = false;
            break;
        }
        const QByteArray path = folder + '/' + entry->d_name;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems don't report the type in the directory entry. lstat looks at the entry
        // itself, so a link to a folder is counted but not entered, which also avoids link cycles.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            isFolder = ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder && !countBelow(path, limit, total)) {
            more = false;
            break;
        }
    }
    ::closedir(dir);
    return more;
}

} // namespace

QStringList foldersFromEnvironment() {
    const QString chosen = qEnvironmentVariable("TASTLIN_INDEX_ORDNER");
    if (!chosen.isEmpty()) return {chosen};
    const QString home = AppPaths::home();
    const QList<std::pair<QString, QString>> kinds = {
        {AppPaths::documentsFolder(), QStringLiteral("Documents")},
        {AppPaths::desktopFolder(), QStringLiteral("Desktop")},
        {AppPaths::downloadsFolder(), QStringLiteral("Downloads")},
    };
    QStringList result;
    // With a Documents folder set to ~/Dokumente, both that and an existing ~/Documents are
    // listed; when the two are the same path, it is listed once.
    for (const auto& [user, english] : kinds) {
        const QString literal = home + QLatin1Char('/') + english;
        if (!user.isEmpty() && !result.contains(user)) result.append(user);
        // Without a user folder the English one stands in, whether it exists or not (it then counts 0).
        if ((user.isEmpty() || QFileInfo(literal).isDir()) && !result.contains(literal))
            result.append(literal);
    }
    return result;
}

const QStringList& folders() {
    static const QStringList made = foldersFromEnvironment();
    return made;
}

int countOnDisk(const QStringList& folders, int limit) {
    int total = 0;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        if (!countBelow(QFile::encodeName(folder), limit, total)) return limit;
    }
    return total;
}

bool isIncomplete(int indexed, int onDisk) {
    // Incomplete means less than half: of 200 items on disk, 99 indexed gives 198 < 200 and is
    // incomplete, 100 is not. Widening to 64 bits keeps the doubling from overflowing.
    return indexed >= 0 && onDisk >= 200 && 2 * static_cast<qint64>(indexed) < onDisk;
}

QString summaryLine(int indexed, int onDisk) {
    return QString::number(indexed) + QStringLiteral(" im Index, ") + QString::number(onDisk) +
           QStringLiteral(" auf der Platte") +
           (isIncomplete(indexed, onDisk) ? QStringLiteral(" — UNVOLLSTAENDIG") : QString());
}

void measure(const QStringList& given, Completion completion) {
    if (given.isEmpty()) {
        if (completion) completion(-1, 0);
        return;
    }
    // A relative folder ("--indexcheck viel") is resolved once, here, so the disk count and the index
    // speak of the same place; the index knows only absolute paths.
    QStringList list;
    // An empty name stays empty, because resolving it would yield the working folder; countOnDisk
    // skips it.
    for (const QString& folder : given)
        list << (folder.isEmpty() ? folder : QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    struct Tally {
        int sum = 0;
        int pendingProbes = 0;
        std::optional<int> onDisk;
        Completion completion;
    };
    auto tally = std::make_shared<Tally>();
    // Set to the full number before any probe starts, so one that answers at once can't bring it
    // to zero early.
    tally->pendingProbes = int(list.size());
    tally->completion = std::move(completion);
    const auto finishIfDone = [tally] {
        if (tally->pendingProbes > 0 || !tally->onDisk) return;
        // Moved out and cleared before the call, so the tally no longer holds the completion or
        // what it captured while it runs.
        const Completion done = std::move(tally->completion);
        tally->completion = nullptr;
        if (done) done(tally->sum, *tally->onDisk);
    };

    // The count on disk runs beside the probes rather than after them: the probes mostly wait.
    Dispatch::concurrentAsync(countQueue, [list, tally, finishIfDone] {
        const int counted = countOnDisk(list);
        // The worker hands over just the number; the tally's fields are changed on the main
        // thread, so they need no lock.
        Dispatch::mainAsync([tally, counted, finishIfDone] {
            tally->onDisk = counted;
            finishIfDone();
        });
    });
    const CountProbe count = probe();
    for (const QString& folder : list) {
        count(folder, [tally, finishIfDone](int indexed) {
            // One failure sticks: answers of 120, -1 and 30 take the sum to 120, -1 and -1, so a
            // partial total is never reported as a real one.
            if (indexed < 0 || tally->sum < 0)
                tally->sum = -1;
            else
                tally->sum += indexed;
            --tally->pendingProbes;
            finishIfDone();
        });
    }
}

bool running() {
    return state().running;
}

void checkIfDue(std::function<void()> then) {
    State& s = state();
    if (s.running) return;
    const double now = clock()->now();
    // Exactly 600 seconds is still too soon. The interval runs from the end of the last
    // measurement, since lastCheck is set on completion.
    if (s.lastCheck && !(now - *s.lastCheck > checkIntervalSeconds)) return;
    // Must come before measure: with no folders the completion runs inside that call, and setting
    // the flag afterwards would block every later check.
    s.running = true;
    const QStringList measured = s.services.folders ? *s.services.folders : folders();
    measure(measured, [then = std::move(then)](int indexed, int onDisk) {
        State& after = state();
        // Cleared before the callback, so that running() is already false when it is called.
        after.running = false;
        after.lastCheck = clock()->now();
        AppHealth::setIndexIncomplete(isIncomplete(indexed, onDisk));
        AppHealth::setIndexLine(summaryLine(indexed, onDisk));
        if (then) then();
    });
}

void setServices(Services services) {
    state().services = std::move(services);
}

// Leaves the replaced services in place; setServices with an empty Services brings back the
// defaults.
void resetState() {
    state().running = false;
    state().lastCheck.reset();
}

} // namespace IndexWatch
