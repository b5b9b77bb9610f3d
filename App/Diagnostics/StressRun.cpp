/*
 * Feeds an engine ten base hits, then pushes eight waves of three higher-scoring hits through the
 * engine's sink and compares the top rows after each wave with a snapshot taken before the first.
 * The engine publishes to a recorder, whose latest list is all the script looks at, so the event
 * loop is turned between a delivery and its check. The script runs once frozen and once not; the
 * verdict needs no movement in the first run and some in the second.
 */
#include "App/Diagnostics/StressRun.h"

#include "Core/Search/SearchEngine.h"
#include "Core/Search/SearchEngineDelegate.h"
#include "Platform/Console.h"
#include "Platform/Dispatch.h"

#include <algorithm>

namespace {

constexpr int waveCount = 8;
constexpr int baseCount = 10;
constexpr qsizetype watchedRows = 6;
// Counted from zero, so the fourth row; it lies inside the watched rows, and the size check in
// runScript has to stay above it.
constexpr qsizetype selectedRow = 3;

SearchHit chaosHit(const QString& id, double score) {
    SearchHit hit;
    hit.id = id;
    hit.title = id;
    hit.score = score;
    hit.providerID = ProviderID::chaos;
    hit.activate = [] {};
    return hit;
}

// Delivers ten base hits for every search and, when asked, three late hits that outrank them all. It
// never reports that it has finished, as a slow source would not.
class ChaosProvider final : public Provider {
public:
    QString id() const override { return ProviderID::chaos; }
    QString title() const override { return QStringLiteral("Chaos"); }
    void search(const QString&, QueryMode, std::uint64_t token, std::shared_ptr<ResultSink> sink) override {
        QList<SearchHit> hits;
        for (int i = 0; i < baseCount; ++i)
            hits << chaosHit(QStringLiteral("base-") + QString::number(i), 1000 - i);
        sink->deliver(std::move(hits), token, ProviderID::chaos);
    }
    // The wave number in the id keeps late hits of different waves apart: wave 2 brings late-2-0
    // to late-2-2 with scores 5000 to 5002, above the best base score of 1000.
    void injectLateWave(std::uint64_t token, ResultSink& sink, int index) {
        QList<SearchHit> hits;
        for (int i = 0; i < 3; ++i)
            hits << chaosHit(QStringLiteral("late-") + QString::number(index) + QLatin1Char('-') +
                                 QString::number(i),
                             5000 + i);
        sink.deliver(std::move(hits), token, ProviderID::chaos);
    }
};

class Recorder final : public SearchEngineDelegate {
public:
    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>&, bool) override {
        last = results;
    }
    QList<SearchHit> last;
};

void pump() {
    Dispatch::pump(0.25, 0.01);
}

// A list shorter than six rows gives fewer ids, which no longer equal a six-row snapshot and so
// count as moved.
QStringList topIds(const QList<SearchHit>& hits) {
    QStringList ids;
    for (qsizetype i = 0; i < std::min(watchedRows, hits.size()); ++i)
        ids << hits.at(i).id;
    return ids;
}

void print(const QString& line) {
    Console::print(line);
}

} // namespace

namespace StressRun {

std::pair<int, int> runScript(bool useFreeze, const Hooks& hooks) {
    auto provider = std::make_shared<ChaosProvider>();
    std::unique_ptr<SearchEngine> engine =
        hooks.makeEngine ? hooks.makeEngine({provider})
                         : std::make_unique<SearchEngine>(QList<std::shared_ptr<Provider>>{provider});
    auto recorder = std::make_shared<Recorder>();
    engine->setDelegate(recorder);
    engine->search(QStringLiteral("test"));
    pump();
    // Too few rows to judge. The zeros pass the frozen phase, but the same result in the unfrozen
    // phase reads as no movement and fails the whole run.
    if (recorder->last.size() < 5) return {0, 0};
    const QStringList before = topIds(recorder->last);
    const QString selected = recorder->last.at(selectedRow).id;
    if (useFreeze) {
        if (hooks.freeze)
            hooks.freeze(*engine, selected);
        else
            engine->freeze(selected);
    }
    int moved = 0;
    int lost = 0;
    const auto sink = engine->sink();
    for (int wave = 0; wave < waveCount; ++wave) {
        provider->injectLateWave(engine->currentToken(), *sink, wave);
        pump();
        // Compared with the list before the first wave, not with the previous one, so a single
        // lasting shift counts again in every later wave, up to eight.
        if (topIds(recorder->last) != before) ++moved;
        const auto at = std::find_if(recorder->last.begin(), recorder->last.end(),
                                     [&](const SearchHit& hit) { return hit.id == selected; });
        // The end check is needed: in a list of three rows without the selected id, end() is
        // itself three from begin() and would pass for the selected row.
        if (at == recorder->last.end() || at - recorder->last.begin() != selectedRow) ++lost;
    }
    return {moved, lost};
}

bool run(bool verbose, Hooks hooks) {
    const auto [movedA, lostA] = runScript(true, hooks);
    if (verbose)
        print(QStringLiteral("Phase A  (Freeze aktiv)   : sichtbare Zeilen bewegt = ") +
              QString::number(movedA) + QStringLiteral(", ") + QStringLiteral("Auswahl verloren = ") +
              QString::number(lostA));
    bool result = true;
    if (movedA >= 1) {
        print(QStringLiteral("  FEHLER: Die Liste hat sich ") + QString::number(movedA) +
              QStringLiteral("x unter dem Cursor bewegt."));
        result = false;
    }
    if (lostA > 0) {
        print(QStringLiteral("  FEHLER: Die Auswahl ging ") + QString::number(lostA) +
              QStringLiteral("x verloren."));
        result = false;
    }
    // Builds its own engine and provider, so no hits of the frozen run carry over; the lost count
    // is dropped because only movement has to be shown.
    const int movedB = runScript(false, hooks).first;
    if (verbose)
        print(QStringLiteral("Phase B  (Freeze aus)     : sichtbare Zeilen bewegt = ") +
              QString::number(movedB) + QStringLiteral("  — muss > 0 sein, sonst misst der Test nichts"));
    if (movedB == 0) {
        print(QStringLiteral("  FEHLER: Ohne Freeze bewegte sich ebenfalls nichts. Der Test ist blind —"));
        print(QStringLiteral("          Phase A beweist damit gar nichts."));
        result = false;
    }
    print(result ? QStringLiteral(
                       "CHAOS-TEST BESTANDEN — Freeze haelt, und der Test kann nachweislich durchfallen.")
                 : QStringLiteral("CHAOS-TEST FEHLGESCHLAGEN"));
    return result;
}

} // namespace StressRun
