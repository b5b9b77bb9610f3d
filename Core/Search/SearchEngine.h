#pragma once

#include "Core/Search/Frecency.h"
#include "Core/Search/Provider.h"
#include "Core/Search/QueryMode.h"
#include "Core/Search/ResultSink.h"
#include "Core/Search/SearchEngineDelegate.h"
#include "Core/Search/SearchHit.h"
#include "Platform/Clock.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

// The pipeline between the typed text and the result list: every search gets a new token, narrows the
// list on screen at once, starts the sources that can handle it (cheap ones at once on the search pool,
// expensive ones at most once every 0.12 s), merges their hits with the frecency boosts and publishes
// the list to the delegate.
// Threads: everything here is main-thread only, except the sink, which sources may call from any thread;
// its deliveries continue on the main thread and do nothing once the engine is gone.
class SearchEngine {
public:
    static constexpr double expensiveInterval = 0.12; // seconds from start to start

    // frecency: the engine's usage memory (the application's "frecency.json" when none is given).
    explicit SearchEngine(QList<std::shared_ptr<Provider>> providers,
                          std::shared_ptr<Frecency> frecency = nullptr,
                          std::shared_ptr<Clock> clock = Clock::system());
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Held weakly: the engine never keeps its delegate alive.
    void setDelegate(std::weak_ptr<SearchEngineDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SearchEngineDelegate> delegate() const { return delegate_.lock(); }

    // text as typed; without a forced mode a typed prefix chooses the mode.
    void search(const QString& text, std::optional<QueryMode> forcedMode = std::nullopt);
    // Learns the choice for the current query and saves the store.
    void recordChoice(const QString& id);
    // The user moved the selection: new hits are only appended until the next search.
    void freeze(const QString& id);

    QString currentQuery() const { return lowercasedPrevious_; }
    std::uint64_t currentToken() const { return token_; }
    bool frozen() const { return frozen_; }
    QueryMode mode() const { return mode_; }
    // One line on the throttle of the expensive sources, for the state dump.
    QString schedulerStateForDiagnostics() const;
    // The delay of the scheduled start of the expensive sources, in milliseconds; none when idle.
    std::optional<int> scheduledExpensiveDelay() const;

    // The sink the sources report to; also used by test hooks that deliver under the current token.
    std::shared_ptr<ResultSink> sink() const;

private:
    class Sink;
    struct ExpensiveRequest {
        QString query;
        QueryMode mode;
        std::uint64_t token;
        QList<std::shared_ptr<Provider>> providers;
    };

    void startJob(const std::shared_ptr<Provider>& provider, const QString& query, QueryMode mode,
                  std::uint64_t token);
    void expensiveStart();
    void handleDelivery(QList<SearchHit> hits, std::uint64_t token, const QString& providerID);
    void handleFinished(std::uint64_t token);
    QList<SearchHit> mergeSorted() const;
    void publish();
    void previewFromOlderQuery(const QList<SearchHit>& hits);
    void report(const QList<SearchHit>& results, const std::optional<QString>& selection, bool stale);

    std::weak_ptr<SearchEngineDelegate> delegate_;
    QList<std::shared_ptr<Provider>> providers_;
    std::shared_ptr<Frecency> frecency_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Sink> sink_;
    std::uint64_t token_ = 0;
    QList<SearchHit> displayed_;
    bool displayedIsStale_ = false;
    QHash<QString, QList<SearchHit>> pending_;
    bool frozen_ = false;
    std::optional<QString> selectedID_;
    QueryMode mode_ = QueryMode::auto_;
    QTimer pendingExpensive_;                  // active while a start of the expensive sources is scheduled
    std::optional<double> lastExpensiveStart_; // monotonic seconds
    std::optional<ExpensiveRequest> latestExpensive_;
    QString lowercasedPrevious_;
    QueryMode previousMode_ = QueryMode::auto_;
    std::map<std::uint64_t, std::pair<QString, QueryMode>> queryForToken_;
    QStringList lastPublished_;
    bool lastPublishedStale_ = false;
};
