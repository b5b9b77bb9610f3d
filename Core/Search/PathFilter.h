#pragma once

#include "Platform/FileIndex/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The folder part of the file query language. A token ending in "/" ("vorlagen/", "kunden/vorlagen/")
// restricts a file search to folders whose trailing names end with the typed names, each compared like
// LIKE[cd] "*name" (or the name itself when it holds "*" or "?").
// accepts()/matches() share a process-wide cache of compiled patterns that only grows; they are meant
// for the main thread but guard the cache, so any thread is safe. Everything else is pure.
struct PathFilter {
    QList<QStringList> patterns; // each a non-empty list of folder-name components, in the order typed

    bool isEmpty() const { return patterns.isEmpty(); }

    // The components of a folder-pattern token; none when the token is no folder pattern.
    static std::optional<QStringList> components(const QString& token);

    // The folder query: folders named like the last component of some pattern. None without patterns.
    std::optional<Predicate> folderPredicate() const;
    // True when the folder query alone decides (no pattern has more than one component).
    bool isDecidedByTheQuery() const;
    bool accepts(const QString& folder) const;
    QString explanation() const;

    // The trailing components of the path match the pattern's components one by one.
    static bool matches(const QStringList& pathComponents, const QStringList& pattern);

    // Picks at most `limit` folders, most plausible first (ties: shorter path, then input order), none
    // inside another; a parent that was kept replaces its kept children so its whole subtree is searched.
    static QStringList prune(const QStringList& folders, int limit,
                             const std::function<double(const QString&)>& plausibility);

    bool operator==(const PathFilter& other) const = default;
};
