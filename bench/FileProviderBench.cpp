// The time from a file search's start to its delivery ("f <word>") over a generated tree indexed for real:
// index query on the main thread, then noise filter, name score, location bonus, pre-sort, the 400 cap and
// the file status of the kept paths on the scoring queue.
//
//   TASTLIN_BENCH_FILES   number of files to generate (default 100000)
//   TASTLIN_BENCH_TREE    a folder to keep the tree and its index in between runs (default: a temporary
//                         folder, removed afterwards)
#include "Percentile.h"

#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/MetadataQuery.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "Providers/FileProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Folder and file names are both drawn from this list. Each entry of queryWords also occurs here,
// so those searches have names to find; a query word missing here could match nothing in the
// generated names. Changing the list or its order changes the whole tree for the same seed.
const std::vector<std::string> vocabulary = {
    "rechnung", "vertrag",    "angebot", "bericht",   "protokoll", "notizen", "entwurf",    "kalender",
    "urlaub",   "steuer",     "miete",   "projekt",   "planung",   "budget",  "foto",       "skizze",
    "liste",    "kunde",      "auftrag", "mahnung",   "quittung",  "beleg",   "antrag",     "bescheid",
    "zeugnis",  "bewerbung",  "tabelle", "umsatz",    "bilanz",    "lager",   "bestellung", "export",
    "archiv",   "sicherung",  "vorlage", "brief",     "termin",    "agenda",  "report",     "invoice",
    "draft",    "summary",    "design",  "logo",      "banner",    "video",   "musik",      "album",
    "scan",     "kopie",      "final",   "test",      "demo",      "muster",  "modell",     "daten",
    "server",   "config",     "readme",  "handbuch",  "anleitung", "vortrag", "seminar",    "klausur",
    "kapitel",  "anhang",     "garten",  "wohnung",   "reise",     "hotel",   "karte",      "rezept",
    "einkauf",  "geschenk",   "familie", "schule",    "verein",    "konto",   "kredit",     "rente",
    "gehalt",   "abrechnung", "spesen",  "werkstatt", "garantie",  "strom",   "internet",   "telefon",
    "laptop",   "drucker",    "monitor", "kabel"};
const std::vector<std::string> extensions = {"pdf", "txt",  "md",  "docx", "odt", "xlsx",
                                             "ods", "pptx", "jpg", "png",  "mp3", "mp4",
                                             "zip", "cpp",  "h",   "json", "csv", "heic"};
const std::vector<std::string> queryWords = {"rechnung", "vertrag", "foto",  "kabel", "bilanz",
                                             "reise",    "notizen", "daten", "scan",  "strom"};
// One letter finds a large part of the index: the answers the source has to thin out the most.
const std::vector<std::string> oneLetterWords = {"r", "s", "e", "a", "t", "n", "i", "o", "l", "g"};

long fileCount() {
    // Unset or empty means 100000. Text that is no number makes toLong() return 0, which the lower
    // bound lifts to 1000, as it does with negative values.
    const QByteArray configured = qgetenv("TASTLIN_BENCH_FILES");
    const long value = configured.isEmpty() ? 100000 : configured.toLong();
    return std::max(1000L, value);
}

// Home folder, documents and a few other places, so the location bonus has something to rate; names of two
// words, sometimes a year, and an extension.
long generate(const std::string& home, long files) {
    // The fixed seed makes every run with the same file count draw the same names, so figures stay
    // comparable. The plain modulo in pick() helps too: the results of the standard distributions
    // may differ between libraries. Adding, removing or reordering a draw changes all the names
    // after it.
    std::mt19937 random(20261217);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const std::vector<std::string> places = {home + "/Documents", home + "/Downloads", home + "/Projekte",
                                             home + "/Bilder", home + "/Archiv"};
    constexpr long perFolder = 250;
    long made = 0;
    // Folder 87, for example, goes to place 87 % 5 = 2, Projekte, in a parent ending in "-2" (87 /
    // 40) and a folder ending in " 87". The running number at the end keeps the folder paths
    // distinct even when the words repeat.
    for (long folder = 0; made < files; ++folder) {
        // Appended piece by piece: GCC 12 warns falsely about the temporaries of "/" + text.
        std::string path = places[static_cast<std::size_t>(folder) % places.size()];
        path += '/';
        path += pick(vocabulary);
        path += '-';
        path += std::to_string(folder / 40);
        path += '/';
        path += pick(vocabulary);
        path += ' ';
        path += std::to_string(folder);
        QDir().mkpath(QString::fromStdString(path));
        // Both bounds matter: 100000 files fill 400 folders of 250, while a count that is no
        // multiple of 250 leaves the last folder partly filled.
        for (long i = 0; i < perFolder && made < files; ++i, ++made) {
            std::string name = path;
            name += '/';
            name += pick(vocabulary);
            name += random() % 2 ? ' ' : '-';
            name += pick(vocabulary);
            // About one name in three gets a year, from 2000 to 2026.
            if (random() % 3 == 0) {
                name += ' ';
                name += std::to_string(2000 + random() % 27);
            }
            name += '.';
            name += pick(extensions);
            // The files stay empty, since the search works on names and file status. Without
            // O_EXCL, a name drawn twice in a folder just opens the existing file again.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    return made;
}

// The fields are atomic because the finish arrives on the scoring thread while the main thread
// polls. A count stored before finished_ on that thread is visible once the main thread sees the
// new token.
class CountingSink : public ResultSink {
public:
    // Stores the size instead of adding it up, so the last delivery is the one that counts.
    void deliver(QList<SearchHit> hits, std::uint64_t, const QString&) override { delivered_ = hits.size(); }
    void finished(std::uint64_t token, const QString&) override { finished_ = token; }
    QHash<QString, double> boosts(const QString&) override { return {}; }

    // Starts at 0, while the first search uses token 1, so the first wait cannot end before its
    // search has finished.
    std::atomic<std::uint64_t> finished_{0};
    std::atomic<qsizetype> delivered_{0};
};

struct Fixture {
    QString root;
    // Decides whether main() deletes root at the end; a folder given through TASTLIN_BENCH_TREE is
    // left in place.
    bool temporary = false;
    std::shared_ptr<FileIndex> index;
    std::size_t entries = 0;
};

// Built on the first call and then shared by all benchmarks and main(), so the tree and the index
// are prepared once per process. The reference is mutable so that main() can release the index.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        const QByteArray kept = qgetenv("TASTLIN_BENCH_TREE");
        if (!kept.isEmpty()) {
            made.root = QFile::decodeName(kept);
        } else {
            QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/tastlin-bench-XXXXXX";
            made.root = QFile::decodeName(::mkdtemp(pattern.data()));
            made.temporary = true;
        }
        const QString home = made.root + QStringLiteral("/home");
        // These variables have to be set before the index options are read and the index is opened
        // below, so that both see the bench folders instead of the user's. Cache, config and data
        // lie beside home, outside the indexed root, so files written there don't become entries.
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(made.root + QStringLiteral("/cache")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(made.root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(made.root + QStringLiteral("/data")));
        qputenv("TASTLIN_INDEX_ROOTS", QFile::encodeName(home));
        // An existing home counts as complete: with a kept tree, a changed TASTLIN_BENCH_FILES has
        // no effect until the folder is removed.
        if (!QDir(home).exists()) {
            QElapsedTimer timer;
            timer.start();
            const long files = generate(home.toStdString(), fileCount());
            std::fprintf(stderr, "generated %ld files in %.1f s\n", files,
                         static_cast<double>(timer.elapsed()) / 1000);
        }
        QElapsedTimer timer;
        timer.start();
        FileIndex::Options options = FileIndex::defaultOptions();
        // Nothing changes the tree once it is generated, so there is nothing to watch for during
        // the measurements.
        options.watch = false;
        options.reportProgress = false;
        made.index = FileIndex::open(options);
        // Without this wait, itemCount() and the first searches could meet an index that is still
        // being filled.
        made.index->waitUntilIdle();
        made.entries = made.index->itemCount();
        std::fprintf(stderr, "index of %zu entries ready in %.1f s\n", made.entries,
                     static_cast<double>(timer.elapsed()) / 1000);
        return made;
    }();
    return f;
}

void searchToDeliver(benchmark::State& state, const std::vector<std::string>& words) {
    // Stays outside the measured loop, because the first call may generate and index the whole
    // tree.
    Fixture& f = fixture();
    FileProvider provider(MetadataQuery::factory(f.index), std::make_shared<RecordingWorkspace>());
    const auto sink = std::make_shared<CountingSink>();
    std::uint64_t token = 0;
    std::vector<double> milliseconds;
    qsizetype delivered = 0;
    for (auto _ : state) {
        // The token before its increment picks the word: search 1 takes words[0], and with ten
        // words search 11 takes it again.
        const std::string& word = words[token % words.size()];
        // A new token for each search keeps the finish of an earlier one from ending the wait
        // below.
        ++token;
        QElapsedTimer timer;
        timer.start();
        provider.search(QString::fromStdString(word), QueryMode::files, token, sink);
        // Spinning keeps the wake-up out of the figure: the finish arrives from the scoring thread.
        while (sink->finished_ != token)
            QCoreApplication::processEvents();
        // The manual time is expected in seconds: 12,500,000 ns become 12.5 ms here and 0.0125 s
        // in the next line.
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        milliseconds.push_back(ms);
        delivered += sink->delivered_;
    }
    state.counters["entries"] = static_cast<double>(f.entries);
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
    // The mean number of hits per search, after the filter and the cap.
    state.counters["hits"] = static_cast<double>(delivered) / static_cast<double>(milliseconds.size());
}
// UseManualTime makes the library report the times set in the loop. 200 runs over ten words give
// each word 20 searches, so none weighs more in the percentiles.
BENCHMARK_CAPTURE(searchToDeliver, word, queryWords)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(searchToDeliver, oneLetter, oneLetterWords)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// The index query alone, with the predicate the search above sends: the rest of the figure is the source's.
void indexQueryOnly(benchmark::State& state, const std::vector<std::string>& words) {
    Fixture& f = fixture();
    std::size_t round = 0;
    std::vector<double> milliseconds;
    qsizetype found = 0;
    for (auto _ : state) {
        const QString word = QString::fromStdString(words[round++ % words.size()]);
        // A fresh query for each round, set up before the timer starts, so that only start() up to
        // the finish is measured.
        MetadataQuery query(f.index);
        // The word becomes a pattern such as *rechnung*, which matches anywhere in the name. The
        // dereference relies on the files mode having a content type predicate.
        query.setPredicate(Predicate::andOf({Predicate::nameLike(QLatin1Char('*') + word + QLatin1Char('*')),
                                             *QueryModes::contentTypePredicate(QueryMode::files)}));
        bool done = false;
        // Connected before start(), so a finish emitted inside start() isn't missed. Without a
        // context object the lambda runs directly in the emitting thread, so the plain bool
        // requires the signal to come from this one.
        QObject::connect(&query, &AbstractMetadataQuery::gatheringFinished, [&] { done = true; });
        QElapsedTimer timer;
        timer.start();
        query.start();
        while (!done)
            QCoreApplication::processEvents();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        milliseconds.push_back(ms);
        found += query.resultCount();
    }
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
    // The mean number of paths the index finds per query, before the provider filters and caps
    // them; compare it with the hits counter above.
    state.counters["paths"] = static_cast<double>(found) / static_cast<double>(milliseconds.size());
}
// Same words, order and run counts as searchToDeliver, so the two medians can be set side by side.
BENCHMARK_CAPTURE(indexQueryOnly, word, queryWords)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(indexQueryOnly, oneLetter, oneLetterWords)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

} // namespace

int main(int argc, char** argv) {
    // Has to exist before the benchmarks run, since both wait by processing its events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Fixture& f = fixture();
    // Releases the fixture's hold on the index while the application object still exists and
    // before the folder is deleted; left to the static's destructor, this would happen after
    // main() has returned.
    f.index.reset();
    if (f.temporary) QDir(f.root).removeRecursively();
    return 0;
}
