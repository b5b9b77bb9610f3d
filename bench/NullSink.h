#pragma once

#include "Core/Search/ResultSink.h"

#include <benchmark/benchmark.h>

// Takes what a source delivers and drops it, so that a benchmark measures the search alone.
class NullSink : public ResultSink {
public:
    void deliver(QList<SearchHit> hits, std::uint64_t, const QString&) override {
        benchmark::DoNotOptimize(hits);
    }
    void finished(std::uint64_t, const QString&) override {}
    QHash<QString, double> boosts(const QString&) override { return {}; }
};
