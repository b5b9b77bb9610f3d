#pragma once

#include "Platform/Predicate.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A file query as the callers use it: a predicate and search scopes (folder paths; an empty list searches
// everything indexed), start(), stop(), and once gathering has finished the matching paths. The file
// index answers it (MetadataQuery); tests script it (FakeMetadataQuery).
//
// Main thread only: start() and stop() are called there and gatheringFinished() is emitted there. After
// stop() (or a new start()) nothing of the earlier run arrives.
class AbstractMetadataQuery : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AbstractMetadataQuery() override;

    void setPredicate(Predicate predicate) { predicate_ = std::move(predicate); }
    const Predicate& predicate() const { return predicate_; }
    void setSearchScopes(QStringList scopes) { scopes_ = std::move(scopes); }
    const QStringList& searchScopes() const { return scopes_; }

    virtual void start() = 0;
    virtual void stop() = 0;

    bool isGathering() const { return gathering_; }
    const QStringList& results() const { return results_; }
    int resultCount() const { return static_cast<int>(results_.size()); }
    QString resultPath(int index) const { return results_.value(index); }

Q_SIGNALS:
    void gatheringFinished();

protected:
    void finishGathering(QStringList paths) {
        results_ = std::move(paths);
        gathering_ = false;
        Q_EMIT gatheringFinished();
    }

    Predicate predicate_;
    QStringList scopes_;
    QStringList results_;
    bool gathering_ = false;
};

// Makes a fresh query; the file source takes one so its tests can hand in fakes.
using MetadataQueryFactory = std::function<std::unique_ptr<AbstractMetadataQuery>()>;
