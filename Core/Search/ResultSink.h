#pragma once

#include "Core/Search/SearchHit.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

// What sources report to; the search engine is its one implementer. Every operation may be called from
// any thread. Sources receive the sink as a shared handle that stays safe after the engine is gone:
// late deliveries then do nothing.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    // A batch of hits for the search with that token; may come several times per token.
    virtual void deliver(QList<SearchHit> hits, std::uint64_t token, const QString& providerID) = 0;
    // The source has delivered everything for that token (at most once per search).
    virtual void finished(std::uint64_t token, const QString& providerID) = 0;
    // The frecency boost the engine will add per hit id for this query. Sources only use it to choose
    // which hits to keep; they never add it to the scores they deliver.
    virtual QHash<QString, double> boosts(const QString& query) = 0;
};
