/*
 * Collects what a source reports, under one mutex, so a worker may deliver while the test thread
 * reads. deliver() and finished() append to separate lists and, under the same lock, to a common
 * one that keeps the order between the two kinds of call. The getters return copies, so a result a
 * test holds does not change when later calls arrive.
 */
#pragma once

#include "Core/Search/ResultSink.h"

#include <QList>
#include <QStringList>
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
        callers_.append(providerID);
    }
    void finished(std::uint64_t token, const QString& providerID) override {
        std::lock_guard guard(lock_);
        finishes_.append({token, providerID});
        callers_.append(providerID);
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
    // One token per delivery, repeats included: two deliveries for token 1 and one for token 2
    // give 1, 1, 2.
    QList<std::uint64_t> deliveredTokens() const {
        std::lock_guard guard(lock_);
        QList<std::uint64_t> tokens;
        for (const Delivery& d : deliveries_)
            tokens.append(d.token);
        return tokens;
    }
    QList<std::uint64_t> finishedTokens() const {
        std::lock_guard guard(lock_);
        QList<std::uint64_t> tokens;
        for (const Finish& f : finishes_)
            tokens.append(f.token);
        return tokens;
    }
    // The provider of every call, deliveries and finished calls in the order they came.
    QStringList providerIDs() const {
        std::lock_guard guard(lock_);
        return callers_;
    }
    // Every hit delivered, in order.
    QList<SearchHit> hits() const {
        // Joins the deliveries, so two hits and then three come back as five; deliveries() keeps
        // the boundaries.
        std::lock_guard guard(lock_);
        QList<SearchHit> all;
        for (const Delivery& d : deliveries_)
            all += d.hits;
        return all;
    }

private:
    // Mutable so that const getters can lock it. It is not recursive, so a method holding it must
    // not call another that locks.
    mutable std::mutex lock_;
    QList<Delivery> deliveries_;
    QList<Finish> finishes_;
    QStringList callers_;
};
