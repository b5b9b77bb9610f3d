/*
 * Renders a tree of conditions as metadata-query text and builds its AND and OR nodes. Rendering
 * recurses from the root, with leaves giving one comparison each and groups joining the text of
 * their children.
 */
#include "Platform/FileIndex/Predicate.h"

#include <QLocale>
#include <QStringList>

namespace {

constexpr double secondsFrom1970To2001 = 978307200.0;

QString quoted(const QString& text) {
    QString escaped = text;
    // Backslashes are doubled first. In the other order, the backslash put before a quote would
    // itself be doubled and the quote would end the string early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Shifts the time to the 2001 epoch: 978307201.5 becomes CAST(1.500000, "NSDate").
QString dateText(double secondsSince1970) {
    // Locale-free: Qt may have switched the C locale to the user's.
    return QStringLiteral("CAST(") + QLocale::c().toString(secondsSince1970 - secondsFrom1970To2001, 'f', 6) +
           QStringLiteral(", \"NSDate\")");
}

QString render(const Predicate& p, bool nested) {
    switch (p.kind) {
    case Predicate::Kind::all:
    case Predicate::Kind::any: {
        QStringList parts;
        for (const Predicate& child : p.children) parts << render(child, true);
        const QString joined = parts.join(p.kind == Predicate::Kind::all ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        // Only a nested group of several children needs parentheses, as in A AND (B OR C). A group
        // without children renders as empty text.
        return nested && p.children.size() > 1 ? QLatin1Char('(') + joined + QLatin1Char(')') : joined;
    }
    case Predicate::Kind::nameLike:
        return QStringLiteral("kMDItemFSName LIKE[cd] ") + quoted(p.text);
    case Predicate::Kind::contentLike:
        return QStringLiteral("kMDItemTextContent LIKE[cd] ") + quoted(p.text);
    case Predicate::Kind::contentTypeTree:
        return QStringLiteral("kMDItemContentTypeTree == ") + quoted(p.text);
    case Predicate::Kind::contentType:
        return QStringLiteral("kMDItemContentType == ") + quoted(p.text);
    case Predicate::Kind::modifiedFrom:
        return QStringLiteral("kMDItemContentModificationDate >= ") + dateText(p.time);
    case Predicate::Kind::modifiedTo:
        return QStringLiteral("kMDItemContentModificationDate <= ") + dateText(p.time);
    }
    return QString();
}

Predicate joined(Predicate::Kind kind, QList<Predicate> clauses) {
    // With one clause the kind makes no difference, so no group node is made; an empty list still
    // gives a group without children.
    if (clauses.size() == 1) return clauses.front();
    Predicate p;
    p.kind = kind;
    p.children = std::move(clauses);
    return p;
}

} // namespace

Predicate Predicate::andOf(QList<Predicate> clauses) { return joined(Kind::all, std::move(clauses)); }
Predicate Predicate::orOf(QList<Predicate> clauses) { return joined(Kind::any, std::move(clauses)); }

QString Predicate::formatText() const { return render(*this, false); }
