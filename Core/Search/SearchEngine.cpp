#include "Core/Search/SearchEngine.h"

#include "Core/Text.h"
#include "Platform/Dispatch.h"
#include "Platform/Log.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace {

const QString searchPoolLabel = QStringLiteral("de.korlumenwerk.Tastlin.search");
constexpr std::size_t rememberedSearches = 8;

QSet<QString> idsOf(const QList<SearchHit>& hits) {
    QSet<QString> ids;
    ids.reserve(hits.size());
    for (const SearchHit& hit : hits)
        ids.insert(hit.id);
    return ids;
}

bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Whether the lowercased title contains the lowercased query, without lowercasing every title of a
// long list: for ASCII on both sides a case-insensitive search gives the same answer.
bool lowercasedTitleContains(const QString& title, const QString& lowered, bool loweredIsAscii) {
    if (loweredIsAscii && isAscii(title)) return title.contains(lowered, Qt::CaseInsensitive);
    return title.toLower().contains(lowered);
}

// A source that hands back a NaN score must not break the order of everybody else's hits.
double rank(double score) {
    return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
}

// A source that fails loses only its own hits.
// id: the source's, asked on the main thread.
void runSearch(Provider& source, const QString& id, const QString& query, QueryMode mode, std::uint64_t token,
               std::shared_ptr<ResultSink> sink) {
    try {
        source.search(query, mode, token, std::move(sink));
    } catch (const std::exception& error) {
        Log::write(QStringLiteral("Suche der Quelle ") + id + QStringLiteral(" abgebrochen: ") +
                   QString::fromUtf8(error.what()));
    } catch (...) {
        Log::write(QStringLiteral("Suche der Quelle ") + id + QStringLiteral(" abgebrochen"));
    }
}

} // namespace

// What the sources hold. It outlives the engine as long as a source keeps it; from then on it does
// nothing. `engine_` is set and cleared on the main thread and read only by the continuations there;
// workers only look at `open_`.
class SearchEngine::Sink final : public ResultSink, public std::enable_shared_from_this<Sink> {
public:
    Sink(SearchEngine* engine, std::shared_ptr<Frecency> frecency, std::shared_ptr<Clock> clock)
        : engine_(engine), frecency_(std::move(frecency)), clock_(std::move(clock)) {}

    void close() {
        open_ = false;
        engine_ = nullptr;
    }
    bool isOpen() const { return open_; }

    void deliver(QList<SearchHit> hits, std::uint64_t token, const QString& providerID) override {
        if (!open_) return;
        Dispatch::mainAsync([self = shared_from_this(), hits = std::move(hits), token, providerID]() mutable {
            if (self->engine_) self->engine_->handleDelivery(std::move(hits), token, providerID);
        });
    }

    void finished(std::uint64_t token, const QString&) override {
        if (!open_) return;
        Dispatch::mainAsync([self = shared_from_this(), token] {
            if (self->engine_) self->engine_->handleFinished(token);
        });
    }

    QHash<QString, double> boosts(const QString& query) override {
        if (!open_) return {};
        return frecency_->boosts(query, clock_->now());
    }

private:
    SearchEngine* engine_;
    std::atomic<bool> open_{true};
    const std::shared_ptr<Frecency> frecency_;
    const std::shared_ptr<Clock> clock_;
};

SearchEngine::SearchEngine(QList<std::shared_ptr<Provider>> providers, std::shared_ptr<Frecency> frecency,
                           std::shared_ptr<Clock> clock)
    : providers_(std::move(providers)), frecency_(std::move(frecency)), clock_(std::move(clock)) {
    if (!frecency_) frecency_ = Frecency::named(QStringLiteral("frecency.json"), clock_);
    sink_ = std::make_shared<Sink>(this, frecency_, clock_);
    pendingExpensive_.setSingleShot(true);
    pendingExpensive_.setTimerType(Qt::PreciseTimer);
    // The timer dies with the engine, so a scheduled start never outlives it.
    QObject::connect(&pendingExpensive_, &QTimer::timeout, &pendingExpensive_, [this] { expensiveStart(); });
    Dispatch::concurrentPool(searchPoolLabel);
}

SearchEngine::~SearchEngine() {
    sink_->close();
}

std::shared_ptr<ResultSink> SearchEngine::sink() const {
    return sink_;
}

void SearchEngine::search(const QString& text, std::optional<QueryMode> forcedMode) {
    QueryMode mode = QueryMode::auto_;
    QString typed;
    if (forcedMode) {
        mode = *forcedMode;
        typed = Text::trimBlanks(text);
    } else {
        const QueryModes::Parsed parsed = QueryModes::parse(text);
        mode = parsed.mode;
        typed = parsed.text;
    }
    mode_ = mode;
    const QString lowered = typed.toLower();
    frozen_ = false;
    const std::uint64_t token = ++token_;
    queryForToken_[token] = {lowered, mode};
    while (queryForToken_.size() > rememberedSearches)
        queryForToken_.erase(queryForToken_.begin());
    pending_.clear();

    if (typed.isEmpty() && !QueryModes::showsWithoutQuery(mode)) {
        lowercasedPrevious_.clear();
        displayed_.clear();
        displayedIsStale_ = false;
        selectedID_.reset();
        lastPublished_.clear();
        lastPublishedStale_ = false;
        report({}, std::nullopt, false);
        return;
    }

    // Feedback on every keystroke before any source answers.
    if (!lowercasedPrevious_.isEmpty() && mode == previousMode_ && lowered.startsWith(lowercasedPrevious_) &&
        !displayed_.isEmpty())
        displayed_.removeIf([&, ascii = isAscii(lowered)](const SearchHit& hit) {
            return !lowercasedTitleContains(hit.title, lowered, ascii);
        });
    if (lowered != lowercasedPrevious_) selectedID_.reset();
    lowercasedPrevious_ = lowered;
    previousMode_ = mode;
    displayedIsStale_ = true;
    lastPublishedStale_ = true;
    report(displayed_, selectedID_, true);
    // A delegate that searched again from inside the report has already started everything needed.
    if (token != token_) return;

    for (const auto& provider : providers_)
        if (!provider->isExpensive() && provider->canHandle(typed, mode))
            startJob(provider, lowered, mode, token);

    QList<std::shared_ptr<Provider>> expensive;
    for (const auto& provider : providers_)
        if (provider->isExpensive() && provider->canHandle(typed, mode)) expensive << provider;
    if (expensive.isEmpty()) return;
    latestExpensive_ = ExpensiveRequest{lowered, mode, token, expensive};
    if (pendingExpensive_.isActive()) return; // the scheduled start takes the request just stored
    const double now = clock_->monotonic();
    if (lastExpensiveStart_ && now - *lastExpensiveStart_ < expensiveInterval) {
        // The rest of the interval, measured from the last start, not a fresh interval.
        const double remainder =
            std::min(expensiveInterval, expensiveInterval - (now - *lastExpensiveStart_));
        pendingExpensive_.start(std::max(0, static_cast<int>(std::ceil(remainder * 1000.0 - 1e-6))));
        return;
    }
    expensiveStart();
}

void SearchEngine::startJob(const std::shared_ptr<Provider>& provider, const QString& query, QueryMode mode,
                            std::uint64_t token) {
    // A source that only starts work of its own is started here: a worker would only hand it back.
    if (provider->startsOnMainThread()) {
        runSearch(*provider, provider->id(), query, mode, token, sink_);
        return;
    }
    std::weak_ptr<Provider> weakProvider = provider;
    std::weak_ptr<Sink> weakSink = sink_;
    Dispatch::concurrentAsync(searchPoolLabel,
                              [weakProvider, weakSink, query, mode, token, id = provider->id()] {
                                  const auto sink = weakSink.lock();
                                  const auto source = weakProvider.lock();
                                  if (!sink || !sink->isOpen() || !source) return;
                                  runSearch(*source, id, query, mode, token, sink);
                              });
}

void SearchEngine::expensiveStart() {
    pendingExpensive_.stop();
    if (!latestExpensive_) return;
    lastExpensiveStart_ = clock_->monotonic();
    for (const auto& provider : latestExpensive_->providers)
        startJob(provider, latestExpensive_->query, latestExpensive_->mode, latestExpensive_->token);
}

void SearchEngine::handleDelivery(QList<SearchHit> hits, std::uint64_t token, const QString& providerID) {
    if (token == token_) {
        QList<SearchHit>& list = pending_[providerID];
        if (list.isEmpty())
            list = std::move(hits); // the usual single batch: taken over without copying
        else
            list.append(std::move(hits));
        publish();
        return;
    }
    // An older search whose text the current one extends, in the same mode, may fill the list early.
    const auto older = queryForToken_.find(token);
    if (older == queryForToken_.end()) return;
    const auto& [text, mode] = older->second;
    if (mode != mode_ || text.isEmpty() || !lowercasedPrevious_.startsWith(text)) return;
    QList<SearchHit> preview;
    const bool ascii = isAscii(lowercasedPrevious_);
    for (SearchHit& hit : hits)
        if (lowercasedTitleContains(hit.title, lowercasedPrevious_, ascii)) preview.append(std::move(hit));
    if (!preview.isEmpty()) previewFromOlderQuery(preview);
}

void SearchEngine::handleFinished(std::uint64_t token) {
    if (token == token_) publish();
}

QList<SearchHit> SearchEngine::mergeSorted() const {
    struct Ranked {
        const SearchHit* hit;
        double score;
        bool belowSurrogates; // every unit of the id lies below U+D800: unit order is code point order
    };
    std::vector<Ranked> ranked;
    for (const auto& provider : providers_) {
        const auto it = pending_.constFind(provider->id());
        if (it == pending_.constEnd()) continue;
        for (const SearchHit& hit : *it) {
            const bool below =
                std::all_of(hit.id.cbegin(), hit.id.cend(), [](QChar c) { return c.unicode() < 0xD800; });
            ranked.push_back({&hit, hit.score, below});
        }
    }
    // The boost goes onto the copies only; the pending hits keep the sources' own scores, so a second
    // publish of the same token does not add it again.
    const QHash<QString, double> boosts = frecency_->boosts(lowercasedPrevious_, clock_->now());
    if (!boosts.isEmpty())
        for (Ranked& item : ranked) {
            const auto boost = boosts.constFind(item.hit->id);
            if (boost != boosts.constEnd()) item.score += *boost;
        }
    // Sorting small records instead of whole hits keeps large lists cheap.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        const double ra = rank(a.score);
        const double rb = rank(b.score);
        if (ra != rb) return ra > rb;
        // Qt's own comparison is much faster and agrees with code point order below the surrogates.
        if (a.belowSurrogates && b.belowSurrogates) return QStringView(a.hit->id).compare(b.hit->id) < 0;
        return Text::compareCodePoints(a.hit->id, b.hit->id) < 0;
    });
    QList<SearchHit> merged;
    merged.reserve(static_cast<qsizetype>(ranked.size()));
    for (const Ranked& item : ranked) {
        merged.append(*item.hit);
        merged.last().score = item.score;
    }
    return merged;
}

void SearchEngine::publish() {
    QList<SearchHit> sorted = mergeSorted();
    if (frozen_) {
        // The user is choosing: rows on screen stay where they are, new ones come in at the end.
        const QSet<QString> shown = idsOf(displayed_);
        QList<SearchHit> fresh;
        for (SearchHit& hit : sorted)
            if (!shown.contains(hit.id)) fresh.append(std::move(hit));
        if (fresh.isEmpty()) return;
        displayed_.append(std::move(fresh));
    } else {
        displayed_ = std::move(sorted);
        displayedIsStale_ = false;
        if (selectedID_) {
            const bool present = std::any_of(displayed_.begin(), displayed_.end(),
                                             [&](const SearchHit& hit) { return hit.id == *selectedID_; });
            if (!present)
                selectedID_ = displayed_.isEmpty() ? std::nullopt : std::optional(displayed_.first().id);
        }
    }
    QStringList ids;
    ids.reserve(displayed_.size());
    for (const SearchHit& hit : displayed_)
        ids << hit.id;
    if (ids == lastPublished_ && displayedIsStale_ == lastPublishedStale_) return;
    lastPublished_ = std::move(ids);
    lastPublishedStale_ = displayedIsStale_;
    report(displayed_, selectedID_, displayedIsStale_);
}

void SearchEngine::previewFromOlderQuery(const QList<SearchHit>& hits) {
    const QSet<QString> shown = idsOf(displayed_);
    bool appended = false;
    for (const SearchHit& hit : hits)
        if (!shown.contains(hit.id)) {
            displayed_.append(hit);
            appended = true;
        }
    if (!appended) return;
    displayedIsStale_ = true;
    // Remember what the delegate now shows. Otherwise a later publish of the current search that
    // brings back the ids published before the preview would be suppressed, and the preview rows would
    // stay on screen, marked stale, although the merged list no longer holds them.
    lastPublished_.clear();
    for (const SearchHit& hit : displayed_)
        lastPublished_ << hit.id;
    lastPublishedStale_ = true;
    report(displayed_, selectedID_, true);
}

void SearchEngine::report(const QList<SearchHit>& results, const std::optional<QString>& selection,
                          bool stale) {
    if (const auto delegate = delegate_.lock()) delegate->engineDidUpdate(results, selection, stale);
}

void SearchEngine::recordChoice(const QString& id) {
    frecency_->record(id, lowercasedPrevious_, clock_->now());
}

void SearchEngine::freeze(const QString& id) {
    frozen_ = true;
    selectedID_ = id;
}

std::optional<int> SearchEngine::scheduledExpensiveDelay() const {
    if (!pendingExpensive_.isActive()) return std::nullopt;
    return pendingExpensive_.interval();
}

QString SearchEngine::schedulerStateForDiagnostics() const {
    QString line = QStringLiteral("geplant: ");
    line += pendingExpensive_.isActive() ? QStringLiteral("ja") : QStringLiteral("nein");
    line += QStringLiteral(", letzter Lauf vor ");
    // QString::number is locale-free: the point stays the decimal separator.
    line += lastExpensiveStart_
                ? QString::number(clock_->monotonic() - *lastExpensiveStart_, 'f', 1) + QStringLiteral(" s")
                : QStringLiteral("nie");
    line += QStringLiteral(", Anfrage: '");
    line += latestExpensive_ ? latestExpensive_->query : QStringLiteral("-");
    line += QLatin1Char('\'');
    return line;
}
