/*
 * Replays a script instead of searching: start() arms a single-shot timer, whose timeout finishes
 * with the scripted answer, or with an empty list if a failure is set.
 */
#include "doubles/Platform/FileIndex/FakeMetadataQuery.h"

FakeMetadataQuery::FakeMetadataQuery(Script script, QObject* parent)
    : AbstractMetadataQuery(parent), script_(std::move(script)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!gathering_) return;
        if (!failure().isEmpty())
            finishGathering(QStringList());
        else if (script_.answer)
            finishGathering(*script_.answer);
    });
}

void FakeMetadataQuery::start() {
    ++starts_;
    timer_.stop();
    clearResults();
    gathering_ = true;
    if (script_.refuse)
        if (std::optional<QString> why = script_.refuse(predicate_)) setFailure(*why);
    // With neither answer nor failure the timer stays idle and gathering stays pending; a delay of
    // -5 becomes 0.
    if (script_.answer || !failure().isEmpty()) timer_.start(std::max(0, script_.delayMilliseconds));
}

void FakeMetadataQuery::stop() {
    ++stops_;
    timer_.stop();
    gathering_ = false;
}
