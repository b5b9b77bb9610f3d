#include "Core/Search/Ranking.h"

#include "Core/Text.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

namespace Ranking {

namespace {

// The fast path: a name of ASCII units, each unit one character, nothing allocated.
struct AsciiText {
    QStringView text;

    qsizetype size() const { return text.size(); }
    char16_t at(qsizetype i) const { return text[i].unicode(); }
    bool same(qsizetype i, const AsciiText& other, qsizetype j) const { return at(i) == other.at(j); }
    bool isSeparator(qsizetype i) const {
        const char16_t c = at(i);
        return c == u' ' || c == u'-' || c == u'_' || c == u'.' || c == u'/';
    }
};

// The same for a name held as ASCII bytes (as the file index hands names over), lowercased as it is read,
// so a large answer is rated without making a string of every name.
struct AsciiBytes {
    std::string_view text;

    qsizetype size() const { return static_cast<qsizetype>(text.size()); }
    char16_t at(qsizetype i) const {
        const char c = text[static_cast<std::size_t>(i)];
        return static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    bool same(qsizetype i, const AsciiBytes& other, qsizetype j) const { return at(i) == other.at(j); }
    bool isSeparator(qsizetype i) const {
        const char16_t c = at(i);
        return c == u' ' || c == u'-' || c == u'_' || c == u'.' || c == u'/';
    }
};

// The general path: the text in composed form (so canonically equivalent spellings are equal units)
// cut at grapheme-cluster boundaries; character i is the slice between bounds[i] and bounds[i + 1].
struct ClusterText {
    QString text;
    QVarLengthArray<qsizetype, 64> bounds;

    explicit ClusterText(const QString& source) : text(source.normalized(QString::NormalizationForm_C)) {
        bounds.append(0);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype next;
        while ((next = finder.toNextBoundary()) != -1)
            if (next > 0) bounds.append(next);
    }

    qsizetype size() const { return bounds.size() - 1; }
    QStringView at(qsizetype i) const {
        return QStringView(text).sliced(bounds[i], bounds[i + 1] - bounds[i]);
    }
    bool same(qsizetype i, const ClusterText& other, qsizetype j) const { return at(i) == other.at(j); }
    bool isSeparator(qsizetype i) const {
        const QStringView c = at(i);
        if (c.size() != 1) return false;
        const char16_t u = c[0].unicode();
        return u == u' ' || u == u'-' || u == u'_' || u == u'.' || u == u'/';
    }
};

template <typename Text> bool sameRun(const Text& name, qsizetype start, const Text& query) {
    for (qsizetype j = 0; j < query.size(); ++j)
        if (!name.same(start + j, query, j)) return false;
    return true;
}

// Greedy walk: each query character takes the earliest fitting name character after the previous one.
// The spread is the distance between the first and the last matched position.
template <typename Text> std::optional<qsizetype> subsequenceSpread(const Text& name, const Text& query) {
    qsizetype cursor = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!name.same(i, query, cursor)) continue;
        if (first < 0) first = i;
        if (++cursor == query.size()) return i - first;
    }
    return std::nullopt;
}

template <typename Text> std::optional<qsizetype> firstRun(const Text& name, const Text& query) {
    for (qsizetype off = 0; off + query.size() <= name.size(); ++off)
        if (sameRun(name, off, query)) return off;
    return std::nullopt;
}

template <typename Text> std::optional<Match> matchTexts(const Text& name, const Text& query) {
    const qsizetype nl = name.size();
    const qsizetype ql = query.size();
    if (ql == 0) return std::nullopt;
    // A longer query can match in no tier; the rules below would all fail.
    if (ql > nl) return std::nullopt;

    const double lengthRatio = double(ql) / double(std::max<qsizetype>(nl, 1));
    if (sameRun(name, 0, query)) {
        if (ql == nl) return Match{Match::Kind::exact, 1.0};
        return Match{Match::Kind::prefix, lengthRatio};
    }
    // Only the first occurrence counts, even when a later one would start a word.
    for (qsizetype off = 1; off + ql <= nl; ++off) {
        if (!sameRun(name, off, query)) continue;
        const bool startsWord = name.isSeparator(off - 1);
        return Match{startsWord ? Match::Kind::wordStart : Match::Kind::substring,
                     1.0 / (double(off) * 0.125 + 1.0) * lengthRatio};
    }
    if (const auto spread = subsequenceSpread(name, query))
        return Match{Match::Kind::subsequence, 1.0 / (double(*spread) / 12.0 + 1.0)};
    return std::nullopt;
}

} // namespace

std::optional<Match> matchAscii(std::string_view name, std::string_view query) {
    if (query.empty()) return std::nullopt;
    return matchTexts(AsciiBytes{name}, AsciiBytes{query});
}

std::optional<qsizetype> firstOccurrence(const QString& name, const QString& word) {
    if (word.isEmpty()) return 0;
    // Names and words of plain ASCII (nearly all of them) need neither normalising nor cutting.
    if (Text::hasOneUnitPerCharacter(name) && Text::hasOneUnitPerCharacter(word)) {
        const qsizetype index = name.indexOf(word);
        if (index < 0) return std::nullopt;
        return index;
    }
    return firstRun(ClusterText(name), ClusterText(word));
}

std::optional<Match> match(const QString& name, const QString& query) {
    if (query.isEmpty()) return std::nullopt;
    if (Text::hasOneUnitPerCharacter(name) && Text::hasOneUnitPerCharacter(query))
        return matchTexts(AsciiText{name}, AsciiText{query});
    return matchTexts(ClusterText(name), ClusterText(query));
}

} // namespace Ranking
