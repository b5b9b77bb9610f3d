/*
 * Keeps one shared list of matches, replaced whole by each run or clearing, and derives strings
 * from it on demand.
 */
#include "Platform/FileIndex/AbstractMetadataQuery.h"

AbstractMetadataQuery::~AbstractMetadataQuery() = default;

const QStringList& AbstractMetadataQuery::results() const {
    if (!resultStrings_) resultStrings_ = results_->toStringList();
    return *resultStrings_;
}

QString AbstractMetadataQuery::resultPath(int index) const {
    if (index < 0 || index >= results_->size()) return QString();
    return results_->path(index);
}

void AbstractMetadataQuery::setResults(std::shared_ptr<const PathList> paths) {
    static const auto none = std::make_shared<const PathList>();
    results_ = paths ? std::move(paths) : none;
    // These strings came from the previous list; left in place, results() would keep returning
    // them.
    resultStrings_.reset();
}
