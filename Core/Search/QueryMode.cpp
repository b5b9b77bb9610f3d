/*
 * Keeps the names, prefixes, labels and symbols of the search modes in one table and answers
 * lookups from it. Going from a mode to its values uses row(), which takes the enum value as
 * index; fromRawValue() and parse() go the other way and walk the table to find a mode. parse()
 * splits typed input into a mode and the remaining text, and contentTypePredicate() gives the type
 * clause for such a mode. The table and the lists are constant, so calls share no changing state.
 */
#include "Core/Search/QueryMode.h"

#include "Core/Text.h"

#include <QTextBoundaryFinder>
#include <array>

namespace {

struct ModeRow {
    QueryMode mode;
    const char16_t* raw;
    const char16_t* prefix; // nullptr: none
    const char16_t* label;
    const char16_t* symbol;
    bool showsWithoutQuery;
};

// The per-mode values, in declaration order.
const std::array<ModeRow, 11> rows{{
    {QueryMode::auto_, u"auto", nullptr, u"Alle", u"magnifyingglass", false},
    {QueryMode::files, u"files", u"f", u"Dateien", u"doc", false},
    {QueryMode::documents, u"documents", u"d", u"Dokumente", u"doc.richtext", false},
    {QueryMode::folders, u"folders", u"o", u"Ordner", u"folder", false},
    {QueryMode::apps, u"apps", u"a", u"Programme", u"app.badge", false},
    {QueryMode::calculator, u"calculator", u"=", u"Rechner", u"plus.forwardslash.minus", false},
    {QueryMode::clipboard, u"clipboard", u"v", u"Zwischenablage", u"doc.on.clipboard", true},
    {QueryMode::processes, u"processes", u"p", u"Prozesse", u"bolt.horizontal.circle", true},
    {QueryMode::snippets, u"snippets", u"s", u"Textbausteine", u"text.badge.plus", true},
    {QueryMode::fullText, u"fullText", u"i", u"Inhalt", u"doc.text.magnifyingglass", false},
    {QueryMode::wach, u"wach", u"w", u"Wach halten", u"cup.and.saucer.fill", true},
}};

// The enum value is the index, so the table must keep the enum's order: folders is 3 and reads the
// fourth row. at() throws when a value has no row.
const ModeRow& row(QueryMode mode) { return rows.at(static_cast<size_t>(mode)); }

QString text(const char16_t* s) { return QString::fromUtf16(s); }

} // namespace

namespace QueryModes {

const QList<QueryMode>& allCases() {
    // Built once on first use; C++ guards the initialisation of a local static, so several threads
    // may make the first call together.
    static const QList<QueryMode> all = [] {
        QList<QueryMode> list;
        for (const ModeRow& r : rows) list << r.mode;
        return list;
    }();
    return all;
}

const QList<QueryMode>& selectableModes() {
    // Written out by hand because the menu order differs from the table's. A mode added to the
    // table does not appear here by itself.
    static const QList<QueryMode> modes{QueryMode::files,     QueryMode::documents, QueryMode::fullText,
                                        QueryMode::folders,   QueryMode::apps,      QueryMode::clipboard,
                                        QueryMode::snippets,  QueryMode::processes, QueryMode::calculator,
                                        QueryMode::wach};
    return modes;
}

QString rawValue(QueryMode mode) { return text(row(mode).raw); }

std::optional<QueryMode> fromRawValue(const QString& raw) {
    // The comparison is exact and case-sensitive, so "fulltext" does not find fullText.
    for (const ModeRow& r : rows)
        if (raw == text(r.raw)) return r.mode;
    return std::nullopt;
}

std::optional<QString> prefix(QueryMode mode) {
    if (!row(mode).prefix) return std::nullopt;
    return text(row(mode).prefix);
}

QString label(QueryMode mode) { return text(row(mode).label); }
QString symbolName(QueryMode mode) { return text(row(mode).symbol); }
bool showsWithoutQuery(QueryMode mode) { return row(mode).showsWithoutQuery; }

QString fieldPlaceholder(QueryMode mode) {
    switch (mode) {
    case QueryMode::wach:
        return QStringLiteral("Minuten oder Uhrzeit, +, * oder − … (Enter schaltet um)");
    case QueryMode::fullText:
        return QStringLiteral("In Dateiinhalten suchen …");
    default:
        return label(mode) + QStringLiteral(" durchsuchen …");
    }
}

QString menuTitle(QueryMode mode) {
    switch (mode) {
    case QueryMode::auto_:
        return QStringLiteral("Alle");
    case QueryMode::calculator:
        return QStringLiteral("Rechnen (oder „=2+2“ tippen)");
    case QueryMode::fullText:
        return QStringLiteral("In Dateien suchen, nicht im Namen (oder „i “ tippen)");
    default:
        // Each mode that gets here has a prefix, because auto_, the one row without it, is handled
        // above; a new mode without a prefix needs its own case too. For files this gives "Dateien
        // (oder „f “ tippen)".
        return label(mode) + QStringLiteral(" (oder „") + *prefix(mode) + QStringLiteral(" “ tippen)");
    }
}

std::optional<Predicate> contentTypePredicate(QueryMode mode) {
    switch (mode) {
    case QueryMode::auto_:
    case QueryMode::files:
    case QueryMode::fullText:
        return Predicate::contentTypeTree(QStringLiteral("public.content"));
    case QueryMode::documents:
        return Predicate::orOf({Predicate::contentTypeTree(QStringLiteral("public.composite-content")),
                                Predicate::contentTypeTree(QStringLiteral("public.text")),
                                Predicate::contentTypeTree(QStringLiteral("public.spreadsheet")),
                                Predicate::contentTypeTree(QStringLiteral("public.presentation"))});
    case QueryMode::folders:
        return Predicate::contentTypeTree(QStringLiteral("public.folder"));
    default:
        return std::nullopt;
    }
}

Parsed parse(const QString& typed) {
    // Tested first because "=" needs no blank after it: "=2+2" gives calculator and "2+2".
    if (typed.startsWith(QLatin1Char('='))) return {QueryMode::calculator, Text::trimBlanks(typed.mid(1))};
    const qsizetype blank = typed.indexOf(QLatin1Char(' '));
    // The blank is required, so "f" alone stays in the general mode, as does "fa x" with its two
    // letters. The letter's case does not matter: "F rechnung" gives files.
    if (blank >= 0) {
        const QString first = typed.left(blank);
        if (Text::characterCount(first) == 1) {
            const QString letter = first.toLower();
            for (const ModeRow& r : rows)
                if (r.prefix && letter == text(r.prefix)) return {r.mode, Text::trimBlanks(typed.mid(blank + 1))};
        }
    }
    // An unknown letter is part of the text: "x ray" is searched for as a whole.
    return {QueryMode::auto_, Text::trimBlanks(typed)};
}

} // namespace QueryModes
