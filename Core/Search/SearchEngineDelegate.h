#pragma once

#include "Core/Search/SearchHit.h"

#include <QList>
#include <QString>
#include <optional>

// Receives the merged list; called on the main thread only.
class SearchEngineDelegate {
public:
    virtual ~SearchEngineDelegate() = default;
    virtual void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>& selectionHint,
                                 bool isStale) = 0;
};
