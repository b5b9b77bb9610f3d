#pragma once

#include "Platform/FileIndex/AbstractMetadataQuery.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The count probe: how many items the file index holds under one folder. The index check and the
// self-test both rely on it answering exactly once: with the count when the query finishes gathering in
// time, otherwise with -1 when the time-out passes or the index could not answer (it cannot be opened);
// whatever the query does later is ignored.
//
// Main thread only: the probe is started there, its query's answer and its time-out arrive there, and
// the completion runs there.
namespace SelfCheck {

// One probe in flight; it deletes itself once it has answered.
class Probe : public QObject {
    Q_OBJECT
public:
    Probe(std::unique_ptr<AbstractMetadataQuery> query, std::function<void(int)> finish);
    ~Probe() override;

    void start();
    // Gives the answer once: stops listening, stops the query and calls the completion; later calls do
    // nothing.
    void complete(int count);
    bool done() const { return done_; }

private:
    std::unique_ptr<AbstractMetadataQuery> query_;
    std::function<void(int)> finish_;
    QMetaObject::Connection token_;
    bool done_ = false;
};

inline constexpr int probeTimeoutMilliseconds = 5000;

// Counts every item ("public.item") under the folder. The query comes from the factory (the file
// index's by default); tests pass a scripted one and a short time-out.
void probeSpotlight(const QString& scope, std::function<void(int count)> completion,
                    const MetadataQueryFactory& factory = {},
                    int timeoutMilliseconds = probeTimeoutMilliseconds);

} // namespace SelfCheck
