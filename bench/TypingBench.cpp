// Per-keystroke latency of the real sources, as a user typing into the launcher sees it: each word is
// typed one character at a time into an engine over every registered source; per key it records the
// time until the first list that is not stale and until the first list holding file hits. Keys follow
// each other every --interval ms, and never before the previous key's sources have all answered, so
// each key is measured on its own (the engine's throttle of the file search still applies).
//
//   TypingBench [--interval MS] [--build-index] WORD...   a word may begin with a mode prefix: "f bericht"
//
// It uses the environment it is given: HOME, XDG_CACHE_HOME (the index) and TASTLIN_INDEX_ROOTS. With
// --build-index it first opens the index and waits until it is built and at rest (time and size reported);
// otherwise the first key that reaches the file source also pays for opening the index (reported apart).
#include "Percentile.h"

#include "App/ProviderRegistry.h"
#include "Core/Search/QueryMode.h"
#include "Core/Search/SearchEngine.h"
#include "Core/Text.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Passes a source's answers on and notes which search it last finished.
class ObservingSink final : public ResultSink {
public:
    ObservingSink(std::shared_ptr<ResultSink> inner, std::atomic<std::uint64_t>* finished)
        : inner_(std::move(inner)), finished_(finished) {}
    void deliver(QList<SearchHit> hits, std::uint64_t token, const QString& providerID) override {
        inner_->deliver(std::move(hits), token, providerID);
    }
    void finished(std::uint64_t token, const QString& providerID) override {
        inner_->finished(token, providerID);
        // The engine's continuation was posted first; it runs before anyone sees this mark handled.
        Dispatch::mainAsync([f = finished_, token] { f->store(std::max(f->load(), token)); });
    }
    QHash<QString, double> boosts(const QString& query) override { return inner_->boosts(query); }

private:
    std::shared_ptr<ResultSink> inner_;
    std::atomic<std::uint64_t>* finished_;
};

class ObservedSource final : public Provider {
public:
    explicit ObservedSource(std::shared_ptr<Provider> inner) : inner_(std::move(inner)) {}
    QString id() const override { return inner_->id(); }
    bool isExpensive() const override { return inner_->isExpensive(); }
    bool startsOnMainThread() const override { return inner_->startsOnMainThread(); }
    QString title() const override { return inner_->title(); }
    bool canHandle(const QString& text, QueryMode mode) const override {
        const bool handles = inner_->canHandle(text, mode);
        asked_ = handles;
        return handles;
    }
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override {
        inner_->search(text, mode, token, observing(std::move(sink)));
    }
    // Main thread: whether the last search asked this source, and whether it has answered that one.
    bool asked() const { return asked_; }
    bool answered(std::uint64_t token) const { return finished_.load() >= token; }

private:
    // Sources may keep their sink only weakly (the file source does): the wrapper lives as long as this.
    std::shared_ptr<ResultSink> observing(std::shared_ptr<ResultSink> sink) {
        std::lock_guard guard(lock_);
        if (!wrapped_ || wrappedInner_ != sink.get()) {
            wrappedInner_ = sink.get();
            wrapped_ = std::make_shared<ObservingSink>(std::move(sink), &finished_);
        }
        return wrapped_;
    }

    std::shared_ptr<Provider> inner_;
    std::mutex lock_;
    const ResultSink* wrappedInner_ = nullptr;
    std::shared_ptr<ResultSink> wrapped_;
    mutable bool asked_ = false;
    std::atomic<std::uint64_t> finished_{0};
};

class Recorder final : public SearchEngineDelegate {
public:
    void startKey() {
        firstList.reset();
        fileHits.reset();
        fileCount = 0;
        timer.start();
    }
    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>&,
                         bool isStale) override {
        if (isStale) return;
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!firstList) firstList = ms;
        const auto files = std::count_if(results.begin(), results.end(), [](const SearchHit& h) {
            return h.providerID == ProviderID::files;
        });
        if (files > 0 && !fileHits) {
            fileHits = ms;
            fileCount = files;
        }
    }

    QElapsedTimer timer;
    std::optional<double> firstList;
    std::optional<double> fileHits;
    qsizetype fileCount = 0;
};

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures summarize(const std::vector<double>& values) { return {percentile(values, 0.5), percentile(values, 0.95)}; }

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList words = app.arguments().mid(1);
    int interval = 150;
    if (const auto at = words.indexOf(QStringLiteral("--interval")); at >= 0 && at + 1 < words.size()) {
        interval = words.at(at + 1).toInt();
        words.remove(at, 2);
    }
    const bool buildIndex = words.removeAll(QStringLiteral("--build-index")) > 0;
    if (words.isEmpty()) {
        std::fprintf(stderr, "usage: TypingBench [--interval MS] [--build-index] WORD...\n");
        return 2;
    }
    if (buildIndex) {
        QElapsedTimer building;
        building.start();
        const auto index = FileIndex::shared();
        while (index->isBuilding())
            Dispatch::pump(0.05, 0.05);
        const double ready = static_cast<double>(building.elapsed()) / 1000.0;
        // Text extraction goes on after the build; the keys are measured on an index at rest.
        index->waitUntilIdle();
        std::printf("index: %zu entries, names ready after %.1f s, texts after %.1f s, name table %.1f MB\n",
                    index->itemCount(), ready, static_cast<double>(building.elapsed()) / 1000.0,
                    static_cast<double>(index->memoryBytes()) / 1048576.0);
    }

    QList<std::shared_ptr<Provider>> providers;
    std::vector<std::shared_ptr<ObservedSource>> sources;
    for (const auto& provider : ProviderRegistry::makeAll()) {
        sources.push_back(std::make_shared<ObservedSource>(provider));
        providers << sources.back();
    }
    auto recorder = std::make_shared<Recorder>();
    SearchEngine engine(providers);
    engine.setDelegate(recorder);

    // Keys in the general mode (every source answers) and in a file mode (only the file source does).
    std::vector<double> firstLists[2], fileHits[2];
    std::optional<double> coldFileHits;
    // Without --build-index the first key that reaches the file source opens the index: measured apart.
    bool fileSourceUsed = buildIndex;
    for (const QString& word : words) {
        std::printf("%s\n", qUtf8Printable(QStringLiteral("\"") + word + QStringLiteral("\"")));
        engine.search(QString()); // every word starts from an empty field
        for (qsizetype keys = 1; keys <= Text::characterCount(word); ++keys) {
            const QString typed = Text::characterPrefix(word, keys);
            if (QueryModes::parse(typed).text.isEmpty()) continue; // a bare prefix searches nothing
            recorder->startKey();
            engine.search(typed);
            const std::uint64_t token = engine.currentToken();
            const bool filesAsked = std::any_of(sources.begin(), sources.end(), [](const auto& s) {
                return s->id() == ProviderID::files && s->asked();
            });
            QElapsedTimer waited;
            waited.start();
            const auto settled = [&] {
                return std::all_of(sources.begin(), sources.end(),
                                   [&](const auto& s) { return !s->asked() || s->answered(token); });
            };
            while (!settled() && waited.elapsed() < 5000)
                Dispatch::pump(0.001, 0.001);
            Dispatch::pump(static_cast<double>(interval - waited.elapsed()) / 1000.0, 0.001);

            const bool cold = filesAsked && !fileSourceUsed;
            fileSourceUsed = fileSourceUsed || filesAsked;
            std::printf("  %-24s", qUtf8Printable(QStringLiteral("'") + typed + "'"));
            if (recorder->firstList)
                std::printf(" first list %7.2f ms", *recorder->firstList);
            else
                std::printf(" no list (no source takes it)");
            if (recorder->fileHits)
                std::printf("   file hits %7.2f ms (%lld)%s", *recorder->fileHits,
                            static_cast<long long>(recorder->fileCount), cold ? "  cold" : "");
            else if (filesAsked)
                std::printf("   no file hits%s", cold ? "  cold" : "");
            std::printf("\n");
            const int kind = engine.mode() == QueryMode::auto_ ? 0 : 1;
            if (recorder->firstList && !cold) firstLists[kind].push_back(*recorder->firstList);
            if (recorder->fileHits) {
                if (cold)
                    coldFileHits = recorder->fileHits;
                else
                    fileHits[kind].push_back(*recorder->fileHits);
            }
        }
    }
    for (int kind = 0; kind < 2; ++kind) {
        const Figures first = summarize(firstLists[kind]);
        const Figures files = summarize(fileHits[kind]);
        std::printf("\n%s\n", kind == 0 ? "general mode" : "file modes");
        std::printf("  first list:  median %7.2f ms  p95 %7.2f ms  (%zu keys)\n", first.median, first.p95,
                    firstLists[kind].size());
        std::printf("  file hits:   median %7.2f ms  p95 %7.2f ms  (%zu keys)\n", files.median, files.p95,
                    fileHits[kind].size());
    }
    if (coldFileHits)
        std::printf("cold start:  file hits %.2f ms (first key that asked the index)\n", *coldFileHits);
    return 0;
}
