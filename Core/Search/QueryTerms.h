#pragma once

#include "Core/Search/DateFilter.h"
#include "Core/Search/PathFilter.h"
#include "Platform/FileIndex/Predicate.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The file query language: the query text of the file modes split into words, extension filters, a
// modification-date filter, bare days and folder patterns; turned into one index predicate, a name
// score and a German explanation for the status line. All texts are lowercased; duplicates are kept.
// Pure value, any thread.
struct QueryTerms {
    QStringList words;      // must occur in the name (or, searching content, in the text)
    QStringList extensions; // without the dot; a file must have one of them
    DateFilter dates;       // the intersection of all date tokens
    QStringList dayTokens;  // "2017-03-16": in the name, or modified on that day
    PathFilter paths;       // folder patterns; they choose the search scopes, not the predicate

    QueryTerms() = default;
    // Never fails. `now` is the reference of relative date tokens such as ">3j".
    explicit QueryTerms(const QString& text, const QDateTime& now = QDateTime::currentDateTime());

    static const QSet<QString>& knownExtensions();

    // None when the terms hold nothing to match.
    std::optional<Predicate> predicate(bool searchingContent) const;
    // For a lowercased file name; none when the name does not hold the words.
    std::optional<double> score(const QString& name) const;
    QString explanation() const;
};
