#include "Platform/FileIndex/MetadataQuery.h"

#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/FileIndexQuery.h"

#include <QPointer>

MetadataQuery::MetadataQuery(std::shared_ptr<FileIndex> index, QObject* parent)
    : AbstractMetadataQuery(parent), index_(std::move(index)) {}

MetadataQuery::~MetadataQuery() {
    stop();
}

void MetadataQuery::start() {
    stop();
    clearResults();
    gathering_ = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    const quint64 generation = ++generation_;
    QPointer<MetadataQuery> self(this);
    // A predicate the index cannot compile is refused at once; gathering still ends, with nothing.
    if (std::optional<QString> refused = FileIndexQuery::refusal(predicate_)) {
        setFailure(*refused);
        Dispatch::mainAsync([self, generation] {
            if (self && self->generation_ == generation) self->finishGathering(QStringList());
        });
        return;
    }
    // Index queries may wait (for a stale index to be refreshed), so they run on a pool of their own.
    Dispatch::concurrentAsync(
        FileIndex::queryPool,
        [self, generation, cancelled, index = index_, predicate = predicate_, scopes = scopes_]() {
            // Stopped before it ran, or the application has ended: the index is not even opened.
            if (*cancelled) return;
            const std::shared_ptr<FileIndex> source = index ? index : FileIndex::shared();
            // The program is shutting down: nobody waits for the answer any more.
            if (!source) return;
            std::optional<PathList> paths = source->queryList(predicate, scopes, *cancelled);
            if (!paths || *cancelled) return;
            if (const QString error = source->error(); !error.isEmpty()) {
                // An index that cannot be opened finds nothing, which is no count of zero.
                Dispatch::mainAsync([self, generation, cancelled, error] {
                    if (!self || *cancelled || self->generation_ != generation) return;
                    self->setFailure(error);
                    self->finishGathering(QStringList());
                });
                return;
            }
            auto found = std::make_shared<const PathList>(std::move(*paths));
            Dispatch::mainAsync([self, generation, cancelled, found = std::move(found)]() {
                if (!self || *cancelled || self->generation_ != generation) return;
                self->finishGathering(found);
            });
        });
}

void MetadataQuery::stop() {
    if (cancelled_) *cancelled_ = true;
    cancelled_.reset();
    ++generation_;
    gathering_ = false;
}

MetadataQueryFactory MetadataQuery::factory(std::shared_ptr<FileIndex> index) {
    return [index]() -> std::unique_ptr<AbstractMetadataQuery> {
        return std::make_unique<MetadataQuery>(index);
    };
}
