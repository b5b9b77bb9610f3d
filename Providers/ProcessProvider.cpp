/*
 * Turns one reading of the running processes into scored search rows, for the process mode only. A
 * search lowers the query once, scores a process by its kind when the query is empty and by its
 * name match otherwise, then adds a capped memory bonus. All rows go to the sink in one delivery
 * before the search reports finished, and nothing is kept here for the next one.
 */
#include "Providers/ProcessProvider.h"

#include "Core/ByteCount.h"
#include "Core/Search/Ranking.h"
#include "Core/System/Processes.h"

#include <algorithm>

namespace {

const QString kindApplication = QStringLiteral("Programm");
const QString kindBackground = QStringLiteral("Hintergrundprozess");
const QString pidLabel = QStringLiteral(" · PID ");
const QString separator = QStringLiteral(" · ");
const QString protectedMark = QStringLiteral(" · geschützt");

// The two bases apply to an empty query only. They lie 4000 apart and memory adds at most 20, so
// an application using 300 MB (5000 + 6) stays above a background process using 2 GB (1000 + 20).
constexpr double applicationBase = 5000;
constexpr double backgroundBase = 1000;
// Counts only with a query, on top of the band of the name match.
constexpr double applicationBonus = 250;
// One point per 50 MB of resident memory, at most 20, so a heavy process rises within its tier only.
constexpr double bytesPerPoint = 50'000'000;
constexpr double maxMemoryBonus = 20;

} // namespace

QString ProcessProvider::id() const {
    return ProviderID::processes;
}

QString ProcessProvider::title() const {
    return QStringLiteral("Prozesse");
}

bool ProcessProvider::canHandle(const QString&, QueryMode mode) const {
    return mode == QueryMode::processes;
}

void ProcessProvider::search(const QString& text, QueryMode, std::uint64_t token,
                             std::shared_ptr<ResultSink> sink) {
    const QList<RunningProcess> processes = Processes::all();
    const QString query = text.toLower();
    QList<SearchHit> rows;
    for (const RunningProcess& process : processes) {
        double score = 0;
        if (query.isEmpty()) {
            score = process.isApp ? applicationBase : backgroundBase;
        } else {
            const std::optional<Ranking::Match> match = Ranking::match(process.name.toLower(), query);
            if (!match) continue;
            score = match->band() + (process.isApp ? applicationBonus : 0);
        }
        score += std::min(static_cast<double>(process.memory) / bytesPerPoint, maxMemoryBonus);

        SearchHit hit;
        // The pid keeps the ids apart when several processes share a name.
        hit.id = QStringLiteral("proc:") + QString::number(process.pid);
        hit.title = process.name;
        hit.subtitle =
            (process.isApp ? kindApplication : kindBackground) + pidLabel + QString::number(process.pid);
        // A size of zero is left out instead of being shown.
        if (process.memory >= 1) hit.subtitle += separator + ByteCount::memory(process.memory);
        if (Processes::isProtected(process)) hit.subtitle += protectedMark;
        if (process.isApp) hit.icon = process.icon;
        hit.score = score;
        hit.providerID = ProviderID::processes;
        hit.activate = [] {};
        rows << hit;
    }
    // Sent even when no name matched; the sink then gets an empty list followed by finished.
    sink->deliver(rows, token, ProviderID::processes);
    sink->finished(token, ProviderID::processes);
}
