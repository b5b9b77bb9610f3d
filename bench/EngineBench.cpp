// Types words letter by letter against synthetic sources, as a user would, and measures per keystroke:
//   first  – from search() to the first engineDidUpdate (the narrowed list, reported at once);
//   fresh  – from search() to the first list of the new query (the cheap sources answered and merged).
// Prints median and 95th percentile over all keystrokes. Usage: EngineBench [rounds]
#include "Percentile.h"

#include "Core/Search/Frecency.h"
#include "Core/Search/SearchEngine.h"
#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Built on the steady clock, so a change of the system time during a run cannot distort a figure.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the calling thread in milliseconds: what the main thread itself spent, whatever else
// the machine is busy with.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds are joined into milliseconds: 2 s and 500000 ns give 2000.5.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A source with a fixed list of names that keeps those containing the query, scored by position.
class SyntheticProvider : public Provider {
public:
    // Each name is two words and its number. The first word changes with every step, the second
    // after a full pass through the list: with 20 words, number 21 is "Bericht Bericht 21", and
    // from 400 on the pairs repeat. The number keeps the names distinct. The word list must not be
    // empty, as its size is the divisor.
    SyntheticProvider(QString id, int count, bool expensive, const QStringList& words)
        : id_(std::move(id)), expensive_(expensive) {
        names_.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString& a = words.at(i % words.size());
            const QString& b = words.at((i / words.size()) % words.size());
            names_ << QStringLiteral("%1 %2 %3").arg(a, b).arg(i);
        }
        // Lower-cased once here, so that search() spends its time on matching and not on
        // converting names for each keystroke.
        for (const QString& name : names_)
            lowered_ << name.toLower();
    }
    QString id() const override { return id_; }
    bool isExpensive() const override { return expensive_; }
    QString title() const override { return id_; }
    // Answers within the call, on the calling thread. The text is compared as it comes with the
    // lower-cased names, so a query with capitals finds nothing, and an empty one matches every
    // name at position 0. An earlier match scores higher: "vertrag" in "Rechnung Vertrag 60"
    // starts at 9 and gets 991, while a name beginning with it gets 1000.
    void search(const QString& text, QueryMode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override {
        QList<SearchHit> hits;
        for (qsizetype i = 0; i < names_.size(); ++i) {
            const qsizetype at = lowered_.at(i).indexOf(text);
            if (at < 0) continue;
            const QString path = QStringLiteral("/home/x/") + id_ + QLatin1Char('/') + names_.at(i);
            hits.append(SearchHit{
                path, names_.at(i), path, std::nullopt, 1000.0 - static_cast<double>(at), id_, {}, [path] {
                }});
        }
        // Delivered even when nothing matched, and followed by finished() with the same token and
        // id, so that the answer can be tied to the query it was asked for.
        sink->deliver(std::move(hits), token, id_);
        sink->finished(token, id_);
    }

private:
    QString id_;
    bool expensive_;
    QStringList names_;
    // Runs parallel to names_: the same index means the same name, so both lists must grow
    // together.
    QStringList lowered_;
};

// A source that takes part in every search but answers nothing by itself: the benchmark hands its
// ready list of hits to the engine's sink on the main thread, so that what is measured is the engine's
// own work on a delivery (merge with boosts, sort, publish) without waiting for a worker thread.
class PreparedProvider : public Provider {
public:
    // The scores run from 0 to 96 and start over, so they are not in order and about 103 hits
    // share each value. That gives the engine's sort real work, ties included.
    explicit PreparedProvider(int count) {
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("/home/x/Dokumente/Ablage/Datei %1").arg(i);
            hits_.append(SearchHit{path,
                                   QStringLiteral("Datei %1").arg(i),
                                   path,
                                   std::nullopt,
                                   static_cast<double>(i % 97),
                                   QStringLiteral("prepared"),
                                   {},
                                   [] {}});
        }
    }
    QString id() const override { return QStringLiteral("prepared"); }
    QString title() const override { return id(); }
    void search(const QString&, QueryMode, std::uint64_t, std::shared_ptr<ResultSink>) override {}
    // The list is built once and only read from here, so the same hits serve each keystroke and
    // creating them is not part of the measured time.
    const QList<SearchHit>& hits() const { return hits_; }

private:
    QList<SearchHit> hits_;
};

// Notes the time of the first update and of the first one that is not stale, each once per arm().
// A single update can set both, if the very first list is already fresh. Later updates for the
// same keystroke change nothing. The values of fresh and freshCpu count only while freshSeen is
// true, which the loop in main() checks before it reads them.
class Probe : public SearchEngineDelegate {
public:
    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>&,
                         bool isStale) override {
        if (!firstSeen) {
            first = millisecondsSince(start);
            firstCpu = threadCpuMilliseconds() - startCpu;
            firstSeen = true;
        }
        if (!isStale && !freshSeen) {
            fresh = millisecondsSince(start);
            freshCpu = threadCpuMilliseconds() - startCpu;
            freshSeen = true;
            shown = results.size();
        }
    }
    // Call this directly before search(): the first update may arrive while search() is still
    // running and would otherwise be measured against the previous start. It must run on the
    // thread that receives the updates, because the CPU figure is the difference of two readings
    // of one thread's clock.
    void arm() {
        firstSeen = freshSeen = false;
        start = Clock::now();
        startCpu = threadCpuMilliseconds();
    }
    Clock::time_point start;
    bool firstSeen = false;
    bool freshSeen = false;
    double startCpu = 0;
    double first = 0;
    double fresh = 0;
    double firstCpu = 0;
    double freshCpu = 0;
    qsizetype shown = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Without an argument 30 rounds are run. Text that is not a number converts to 0 and is raised
    // to 1, so at least one round takes place.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    QTemporaryDir folder;
    const QStringList words{"Rechnung", "Bericht", "Angebot", "Vertrag", "Notizen", "Urlaub",   "Steuer",
                            "Projekt",  "Foto",    "Brief",   "Liste",   "Plan",    "Entwurf",  "Kalender",
                            "Rezept",   "Konto",   "Termin",  "Archiv",  "Vorlage", "Protokoll"};
    QList<std::shared_ptr<Provider>> providers{
        std::make_shared<SyntheticProvider>(QStringLiteral("apps"), 300, false, words),
        std::make_shared<SyntheticProvider>(QStringLiteral("recent"), 200, false, words),
        std::make_shared<SyntheticProvider>(QStringLiteral("big"), 10000, false, words),
        std::make_shared<SyntheticProvider>(QStringLiteral("files"), 10000, true, words),
    };
    // Kept in the temporary folder, away from the user's own data, and shared by both runs below.
    // The folder is declared earlier and so outlives it.
    auto frecency = std::make_shared<Frecency>(folder.filePath(QStringLiteral("frecency.json")));
    // Gives the engine boosts to merge. The paths have the form SyntheticProvider builds: i = 1
    // yields "/home/x/big/Rechnung Bericht 20", which is name number 20 of the source "big".
    for (int i = 0; i < 200; ++i)
        frecency->record(QStringLiteral("/home/x/big/Rechnung Bericht %1").arg(i * 20),
                         QStringLiteral("rech"));
    // These make 8 + 9 + 1 = 18 keystrokes per round, so 540 in the default 30 rounds. The query
    // "vertrag 1" narrows hard: it fits only names whose second word is Vertrag and whose number
    // starts with 1.
    const QStringList typed{"rechnung", "vertrag 1", "e"};

    struct Figures {
        std::vector<double> first;
        std::vector<double> fresh;
        std::vector<double> firstCpu;
        std::vector<double> freshCpu;
        int timeouts = 0;
    };
    // Runs all rounds on an engine of its own and returns the samples. With a null second argument
    // the sources answer for themselves; otherwise the prepared hits are handed in after each
    // search.
    const auto type = [&](QList<std::shared_ptr<Provider>> sources, const PreparedProvider* prepared) {
        SearchEngine engine(std::move(sources), frecency);
        auto probe = std::make_shared<Probe>();
        engine.setDelegate(probe);
        // Nothing is connected to this timer. Its event alone wakes processEvents(), which could
        // otherwise sleep on without end when no source answers.
        QTimer guard;
        guard.setSingleShot(true);
        Figures figures;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& word : typed) {
                // Goes back to the empty query, so that each word starts afresh and not from the
                // list of the word before. It comes ahead of arm() and is not timed.
                engine.search(QString());
                for (qsizetype n = 1; n <= word.size(); ++n) {
                    probe->arm();
                    engine.search(word.left(n));
                    // The token is read after search(), so that the hits belong to the query just
                    // started. The delivery falls inside the measured span.
                    if (prepared)
                        engine.sink()->deliver(prepared->hits(), engine.currentToken(), prepared->id());
                    // Sleep until something arrives (no busy polling, which would count as main-thread CPU);
                    // the guard timer ends the wait should no fresh list come.
                    QElapsedTimer waited;
                    waited.start();
                    guard.start(2000);
                    while (!probe->freshSeen && waited.elapsed() < 2000)
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    guard.stop();
                    // A keystroke that times out adds no fresh sample, so the fresh figures cover
                    // only the answered ones and their lists can be shorter than those for the
                    // first update.
                    if (!probe->freshSeen) ++figures.timeouts;
                    figures.first.push_back(probe->first);
                    figures.firstCpu.push_back(probe->firstCpu);
                    if (probe->freshSeen) {
                        figures.fresh.push_back(probe->fresh);
                        figures.freshCpu.push_back(probe->freshCpu);
                    }
                }
            }
        }
        return figures;
    };
    const Figures typing = type(
        {
            std::make_shared<SyntheticProvider>(QStringLiteral("apps"), 300, false, words),
            std::make_shared<SyntheticProvider>(QStringLiteral("recent"), 200, false, words),
            std::make_shared<SyntheticProvider>(QStringLiteral("big"), 10000, false, words),
            std::make_shared<SyntheticProvider>(QStringLiteral("files"), 10000, true, words),
        },
        nullptr);
    // Held here as well as by the engine, so the plain pointer passed beside it stays valid for
    // the whole run.
    const auto ready = std::make_shared<PreparedProvider>(10000);
    const Figures prepared = type({ready}, ready.get());
    frecency->sync();
    QTextStream out(stdout);
    const auto print = [&](const char* title, const Figures& f) {
        out << title << " – " << f.first.size() << " keystrokes (" << rounds << " rounds of "
            << typed.join(QStringLiteral(", ")) << ")\n";
        out << QStringLiteral("  search → first engineDidUpdate: median %1 ms, p95 %2 ms\n")
                   .arg(percentile(f.first, 0.5), 0, 'f', 3)
                   .arg(percentile(f.first, 0.95), 0, 'f', 3);
        out << QStringLiteral("  search → first fresh list:      median %1 ms, p95 %2 ms\n")
                   .arg(percentile(f.fresh, 0.5), 0, 'f', 3)
                   .arg(percentile(f.fresh, 0.95), 0, 'f', 3);
        out << QStringLiteral(
                   "  main-thread CPU to the first update: median %1 ms, p95 %2 ms; to the fresh list: "
                   "median %3 ms, p95 %4 ms\n")
                   .arg(percentile(f.firstCpu, 0.5), 0, 'f', 3)
                   .arg(percentile(f.firstCpu, 0.95), 0, 'f', 3)
                   .arg(percentile(f.freshCpu, 0.5), 0, 'f', 3)
                   .arg(percentile(f.freshCpu, 0.95), 0, 'f', 3);
        if (f.timeouts) out << "  keystrokes without a fresh list within 2 s: " << f.timeouts << "\n";
    };
    print("sources with 300, 200 and 10000 names (cheap) and 10000 (expensive), matched per keystroke",
          typing);
    print("10000 prepared hits delivered on the main thread per keystroke (engine work only)", prepared);
    return 0;
}
