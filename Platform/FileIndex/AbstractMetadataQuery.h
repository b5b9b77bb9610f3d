#pragma once

#include "Platform/FileIndex/PathList.h"
#include "Platform/FileIndex/Predicate.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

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
    // Why the last start() found nothing because the index could not answer: a predicate it cannot
    // compile (known as soon as start() returns) or an index that cannot be opened (known when gathering
    // finishes, with no results). Empty when the answer is real.
    const QString& failure() const { return failure_; }
    // The matches as strings, built on first use; large answers are better read through resultList().
    const QStringList& results() const;
    int resultCount() const { return results_->size(); }
    QString resultPath(int index) const;
    // The matches as they were gathered, shared rather than copied.
    std::shared_ptr<const PathList> resultList() const { return results_; }

Q_SIGNALS:
    void gatheringFinished();

protected:
    void finishGathering(const QStringList& paths) {
        finishGathering(std::make_shared<const PathList>(PathList::fromPaths(paths)));
    }
    void finishGathering(std::shared_ptr<const PathList> paths) {
        setResults(std::move(paths));
        gathering_ = false;
        Q_EMIT gatheringFinished();
    }
    void clearResults() {
        setResults(nullptr);
        failure_.clear();
    }
    void setFailure(QString why) { failure_ = std::move(why); }

    Predicate predicate_;
    QStringList scopes_;
    bool gathering_ = false;

private:
    void setResults(std::shared_ptr<const PathList> paths);

    std::shared_ptr<const PathList> results_ = std::make_shared<const PathList>();
    QString failure_;
    mutable std::optional<QStringList> resultStrings_;
};

// Makes a fresh query; the file source takes one so its tests can hand in fakes.
using MetadataQueryFactory = std::function<std::unique_ptr<AbstractMetadataQuery>()>;
