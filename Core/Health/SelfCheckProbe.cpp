#include "Core/Health/SelfCheckProbe.h"

#include "Platform/FileIndex/MetadataQuery.h"
#include "Platform/FileIndex/Predicate.h"

#include <QTimer>

namespace SelfCheck {

Probe::Probe(std::unique_ptr<AbstractMetadataQuery> query, std::function<void(int)> finish)
    : query_(std::move(query)), finish_(std::move(finish)) {
    token_ = connect(query_.get(), &AbstractMetadataQuery::gatheringFinished, this,
                     [this] { complete(query_->failure().isEmpty() ? query_->resultCount() : -1); });
}

Probe::~Probe() = default;

void Probe::start() {
    // A query that answers at once completes inside start(); the probe is only deleted later.
    if (!done_) query_->start();
}

void Probe::complete(int count) {
    if (done_) return;
    done_ = true;
    disconnect(token_);
    query_->stop();
    // The completion may start further probes or end the caller's wait; this one is gone after it.
    const std::function<void(int)> finish = std::move(finish_);
    deleteLater();
    if (finish) finish(count);
}

void probeSpotlight(const QString& scope, std::function<void(int)> completion,
                    const MetadataQueryFactory& factory, int timeoutMilliseconds) {
    std::unique_ptr<AbstractMetadataQuery> query = factory ? factory() : MetadataQuery::factory()();
    if (!query) {
        if (completion) completion(-1);
        return;
    }
    query->setPredicate(Predicate::contentTypeTree(QStringLiteral("public.item")));
    query->setSearchScopes({scope});
    auto* probe = new Probe(std::move(query), std::move(completion));
    QTimer::singleShot(std::max(0, timeoutMilliseconds), probe, [probe] { probe->complete(-1); });
    probe->start();
}

} // namespace SelfCheck
