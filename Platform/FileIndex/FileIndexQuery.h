#pragma once

#include "Platform/FileIndex/NameTable.h"
#include "Platform/FileIndex/Predicate.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Evaluates a predicate tree over the name table. Names are matched by the folded-name scan; types, dates
// and scopes are checked on the table's rows; text contents come from the store's FTS5 table, asked with
// the typed words each quoted, in one bound FTS string. Typed text is never part of any statement.
class FileIndexQuery {
public:
    struct Sources {
        // Ids of the items whose text matches an FTS5 expression.
        std::function<std::vector<std::uint32_t>(const QString& expression)> matchText;
        // The id of an indexed folder below a root, from its path; nullopt when it is not indexed.
        std::function<std::optional<std::uint32_t>(const std::string& path)> folderId;
        std::vector<std::pair<std::uint32_t, std::string>> roots; // id, path
    };

    // The paths of every match, in index order; nullopt when cancelled on the way. An empty scope list
    // searches everything indexed; scopes search below the given folders.
    static std::optional<PathList> run(const NameTable& table, const Predicate& predicate,
                                       const QStringList& scopes, const Sources& sources,
                                       const std::atomic<bool>& cancelled);

    // Why the index cannot compile a predicate (a condition of no known kind, a date that is no number, a
    // content type without a name), in German; nothing when it can.
    static std::optional<QString> refusal(const Predicate& predicate);

    // The FTS5 expression for a content LIKE pattern ("vertrag*"): every word of the text quoted on its
    // own, all of them required, the last a prefix when the pattern ends in "*" ("a b*" → "a" AND "b"*).
    // Empty when nothing is left to search for.
    static QString textExpression(const QString& likePattern);
};
