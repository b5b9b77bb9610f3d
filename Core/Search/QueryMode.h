#pragma once

#include "Platform/FileIndex/Predicate.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

// What a search looks for. `auto_` is the general mode (auto is a keyword in C++).
enum class QueryMode { auto_, files, documents, folders, apps, calculator, clipboard, processes, snippets, fullText, wach };

inline size_t qHash(QueryMode mode, size_t seed = 0) noexcept { return qHash(static_cast<int>(mode), seed); }

namespace QueryModes {

// The eleven modes in declaration order.
const QList<QueryMode>& allCases();
// The ten modes a user can pick, in menu order.
const QList<QueryMode>& selectableModes();

QString rawValue(QueryMode mode);
std::optional<QueryMode> fromRawValue(const QString& raw);

// The one-character prefix typed before a blank; none for the general mode.
std::optional<QString> prefix(QueryMode mode);
QString label(QueryMode mode);
QString symbolName(QueryMode mode);
bool showsWithoutQuery(QueryMode mode);
QString fieldPlaceholder(QueryMode mode);
QString menuTitle(QueryMode mode);
// The content-type clause that limits what the file source finds; none outside the file modes.
std::optional<Predicate> contentTypePredicate(QueryMode mode);

struct Parsed {
    QueryMode mode;
    QString text;
    bool operator==(const Parsed&) const = default;
};
// Splits a typed one-letter mode prefix off the text ("f rechnung" → files, "rechnung").
Parsed parse(const QString& typed);

} // namespace QueryModes
