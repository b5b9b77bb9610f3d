/*
 * Replays a scripted answer: start() arms a one-shot timer whose timeout finishes the gathering,
 * unless stop() came first. A script without an answer keeps gathering until stopped.
 */
#include "Platform/FakeMetadataQuery.h"

FakeMetadataQuery::FakeMetadataQuery(Script script, QObject* parent)
    : AbstractMetadataQuery(parent), script_(std::move(script)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (gathering_ && script_.answer) finishGathering(*script_.answer);
    });
}

void FakeMetadataQuery::start() {
    ++starts_;
    timer_.stop();
    clearResults();
    gathering_ = true;
    if (script_.answer) timer_.start(std::max(0, script_.delayMilliseconds));
}

void FakeMetadataQuery::stop() {
    ++stops_;
    timer_.stop();
    gathering_ = false;
}
