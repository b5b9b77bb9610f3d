#pragma once

#include "App/Modes/HeadlessSetup.h"
#include "Core/Search/Provider.h"
#include "Platform/Dispatch.h"
#include "support/TestSupport.h"

#include <QList>
#include <QPair>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

// A cheap source for pipeline tests: answers each search from a function of the lowercased text and the
// mode, on the worker as a real source would, and records what the engine asked it on the main thread.
// After its finished call it counts the answer as seen on the main queue: that queue runs jobs in the
// order they were posted, so by then the engine has handled the delivery and the finished call too.
class AnsweringSource : public Provider {
public:
    using Answer = std::function<QList<SearchHit>(const QString& text, QueryMode mode)>;

    AnsweringSource(QString id, Answer answer) : id_(std::move(id)), answer_(std::move(answer)) {}

    QString id() const override { return id_; }
    QString title() const override { return QStringLiteral("Attrappe"); }
    bool canHandle(const QString& text, QueryMode mode) const override {
        asked_ << qMakePair(text, mode);
        const bool handles = Provider::canHandle(text, mode);
        if (handles) ++expected_;
        return handles;
    }
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override {
        Answer answer;
        {
            std::lock_guard guard(lock_);
            answer = answer_;
        }
        const QList<SearchHit> hits = answer(text, mode);
        if (!hits.isEmpty()) sink->deliver(hits, token, id_);
        sink->finished(token, id_);
        Dispatch::mainAsync([answered = answered_] { ++*answered; });
    }

    // Main thread only, like canHandle.
    QList<QPair<QString, QueryMode>> asked() const { return asked_; }
    bool idle() const { return *answered_ >= expected_; }

private:
    QString id_;
    mutable std::mutex lock_;
    Answer answer_;
    mutable QList<QPair<QString, QueryMode>> asked_;
    mutable int expected_ = 0;
    std::shared_ptr<int> answered_ = std::make_shared<int>(0);
};

inline SearchHit makeHit(const QString& id, const QString& title, double score, const QString& provider,
                         const QString& subtitle = QString(), QList<Facet> facets = {}) {
    return SearchHit{id, title, subtitle, std::nullopt, score, provider, std::move(facets), [] {}};
}

// A setup over these sources whose waits end as soon as every search they were given has been answered
// and seen (or the mode asks to stop), so tests never sit out the real waiting times.
inline HeadlessSetup answeringSetup(const QList<std::shared_ptr<AnsweringSource>>& sources,
                                    std::shared_ptr<Clock> clock = std::make_shared<ManualClock>()) {
    HeadlessSetup setup;
    QList<std::shared_ptr<Provider>> providers;
    for (const auto& source : sources)
        providers << source;
    setup.providers = providers;
    setup.clock = clock;
    setup.frecency = Frecency::named(QStringLiteral("headless-test-frecency.json"), clock);
    setup.wait = [sources](double, double, const std::function<bool()>& stop) {
        TestSupport::waitUntil([&] {
            if (stop && stop()) return true;
            return std::all_of(sources.begin(), sources.end(), [](const auto& s) { return s->idle(); });
        });
    };
    return setup;
}
