/*
 * Sorts the tokens of a file search into groups and then uses these in three ways. The constructor
 * puts each token into one group; predicate() joins the groups, folder patterns excepted, into one
 * index query; score() rates a name by its words and day tokens; explanation() describes the
 * groups to the user. Extensions and dates decide which files are found but do not change the
 * score.
 */
#include "Core/Search/QueryTerms.h"

#include "Core/Search/Ranking.h"
#include "Core/Text.h"

namespace {

// A further word or a day token found at character position p lifts the score by less the later it is.
double occurrenceBonus(qsizetype position) {
    // Position 0 gives 20, position 10 gives 10 and position 30 gives 5.
    return 20.0 / (double(position) / 10.0 + 1.0);
}

Predicate wordClause(const QString& word, bool searchingContent) {
    if (searchingContent) return Predicate::contentLike(word + QLatin1Char('*'));
    return Predicate::nameLike(QLatin1Char('*') + word + QLatin1Char('*'));
}

} // namespace

QueryTerms::QueryTerms(const QString& text, const QDateTime& now) {
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype index = 0;
    for (const QString& piece : pieces) {
        const QString token = Text::trimBlanks(piece).toLower();
        if (token.isEmpty()) continue;
        const bool first = index++ == 0;

        // The first test that fits takes the token. predicate() reads bare days with
        // DateFilter::parse() too, so isBareDay() has to come before it here, or a day could land
        // in dates and no longer match by name.
        if (const auto components = PathFilter::components(token)) {
            paths.patterns << *components;
        } else if (DateFilter::isBareDay(token)) {
            dayTokens << token;
        } else if (const auto filter = DateFilter::parse(token, now)) {
            dates = dates.merged(*filter);
        } else if (token.startsWith(QLatin1Char('.')) && knownExtensions().contains(token.mid(1))) {
            extensions << token.mid(1);
        } else if (!first && knownExtensions().contains(token)) {
            // A bare extension counts only after another token of whatever kind: "pdf rechnung"
            // looks for two words, while "rechnung pdf" and "kunden/ pdf" filter by extension.
            extensions << token;
        } else {
            words << token;
        }
    }
}

const QSet<QString>& QueryTerms::knownExtensions() {
    static const QSet<QString> set = {
        "pdf",  "doc",     "docx", "odt",  "rtf",  "txt", "md",  "pages", "xls", "xlsx", "ods",
        "csv",  "numbers", "ppt",  "pptx", "odp",  "key", "jpg", "jpeg",  "png", "gif",  "heic",
        "tiff", "svg",     "webp", "mp3",  "wav",  "m4a", "aac", "flac",  "mp4", "mov",  "avi",
        "mkv",  "m4v",     "zip",  "tar",  "gz",   "dmg", "pkg", "swift", "cs",  "py",   "js",
        "ts",   "json",    "xml",  "yml",  "yaml", "sql", "log", "plist", "sh",  "html", "css",
    };
    return set;
}

std::optional<Predicate> QueryTerms::predicate(bool searchingContent) const {
    QList<Predicate> clauses;
    for (const QString& word : words)
        clauses << wordClause(word, searchingContent);
    if (!extensions.isEmpty()) {
        QList<Predicate> any;
        for (const QString& extension : extensions)
            any << Predicate::nameLike(QStringLiteral("*.") + extension);
        clauses << Predicate::orOf(any);
    }
    if (const auto datePredicate = dates.predicate()) clauses << *datePredicate;
    for (const QString& day : dayTokens) {
        const auto whole = DateFilter::parse(day);
        const auto dayPredicate = whole ? whole->predicate() : std::nullopt;
        if (dayPredicate)
            clauses << Predicate::orOf({wordClause(day, searchingContent), *dayPredicate});
        else
            clauses << wordClause(day, searchingContent);
    }
    // Folder patterns add no clause, so a query of "kunden/" alone gives no predicate.
    if (clauses.isEmpty()) return std::nullopt;
    return Predicate::andOf(clauses);
}

std::optional<double> QueryTerms::score(const QString& name) const {
    if (words.isEmpty()) {
        // Without words no name is rejected. The first day token sets the score when the name
        // matches it; otherwise the fixed value below applies, as it does for queries of
        // extensions, dates or folders alone.
        if (!dayTokens.isEmpty())
            if (const auto m = Ranking::match(name, dayTokens.front())) return m->band();
        return 2050.0;
    }
    const auto m = Ranking::match(name, words.front());
    if (!m) return std::nullopt;
    double score = m->band();
    for (qsizetype i = 1; i < words.size(); ++i) {
        // Compared as the first word is, so a name written in decomposed form (common on files from
        // other systems) holds "müller" whichever word it is.
        const auto position = Ranking::firstOccurrence(name, words.at(i));
        if (!position) return std::nullopt;
        // In "rechnung müller.pdf" the second word starts at position 9 and adds 20 / 1.9, about
        // 10.5.
        score += occurrenceBonus(*position);
    }
    // A day missing from the name does not reject it, since the file may have been found by its
    // modification date.
    for (const QString& day : dayTokens)
        if (const auto position = Text::firstOccurrence(name, day)) score += occurrenceBonus(*position);
    return score;
}

QString QueryTerms::explanation() const {
    // Empty groups are skipped, so "rechnung müller pdf" reads "rechnung + müller, nur pdf".
    QStringList parts;
    if (!words.isEmpty()) parts << words.join(QStringLiteral(" + "));
    if (!paths.isEmpty()) parts << paths.explanation();
    if (!extensions.isEmpty()) parts << QStringLiteral("nur ") + extensions.join(QLatin1Char('/'));
    if (!dates.isEmpty()) parts << dates.explanation();
    for (const QString& day : dayTokens)
        parts << day + QStringLiteral(" im Namen oder geändert");
    return parts.join(QStringLiteral(", "));
}
