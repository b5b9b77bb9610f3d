#pragma once

#include "Core/ResultSink.h"

#include <QList>
#include <mutex>

// A sink for source tests: keeps every delivery and every finished call in order.
class RecordingSink : public ResultSink {
public:
    struct Delivery {
        QList<SearchHit> hits;
        std::uint64_t token = 0;
        QString providerID;
    };
    struct Finish {
        std::uint64_t token = 0;
        QString providerID;
    };

    void deliver(QList<SearchHit> hits, std::uint64_t token, const QString& providerID) override {
        std::lock_guard guard(lock_);
        deliveries_.append({std::move(hits), token, providerID});
    }
    void finished(std::uint64_t token, const QString& providerID) override {
        std::lock_guard guard(lock_);
        finishes_.append({token, providerID});
    }
    QHash<QString, double> boosts(const QString&) override { return {}; }

    QList<Delivery> deliveries() const {
        std::lock_guard guard(lock_);
        return deliveries_;
    }
    QList<Finish> finishes() const {
        std::lock_guard guard(lock_);
        return finishes_;
    }
    // Every hit delivered, in order.
    QList<SearchHit> hits() const {
        std::lock_guard guard(lock_);
        QList<SearchHit> all;
        for (const Delivery& d : deliveries_)
            all += d.hits;
        return all;
    }

private:
    mutable std::mutex lock_;
    QList<Delivery> deliveries_;
    QList<Finish> finishes_;
};
