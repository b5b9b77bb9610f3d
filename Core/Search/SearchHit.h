#pragma once

#include "Core/Search/Facet.h"
#include "Core/Search/HitIcon.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One result row. A plain value: copied freely between threads. Two hits are equal when their ids are.
// `activate` is built on a worker thread but only ever run on the main thread.
struct SearchHit {
    QString id;
    QString title;
    QString subtitle;
    std::optional<HitIcon> icon;
    double score = 0;
    QString providerID;
    QList<Facet> facets;
    std::function<void()> activate;

    bool operator==(const SearchHit& other) const { return id == other.id; }
};
