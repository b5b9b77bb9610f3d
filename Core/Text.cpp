/*
 * Trims, counts, cuts, searches and orders text. The functions that deal in characters first ask
 * hasOneUnitPerCharacter(); on a yes they take UTF-16 units as characters, otherwise a
 * QTextBoundaryFinder walks the text from one cluster boundary to the next. cut() builds on
 * characterCount() and characterPrefix(), firstOccurrence() on characterOffset(), while
 * compareCodePoints() works on the raw units.
 */
#include "Core/Text.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstring>

namespace Text {

bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    // Bounded by start, so a text of nothing but blanks ends with both at its size and gives an
    // empty string.
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    if (start == 0 && end == text.size()) return text;
    return text.mid(start, end - start);
}

qsizetype characterCount(const QString& text) {
    if (hasOneUnitPerCharacter(text)) return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString characterPrefix(const QString& text, qsizetype n) {
    // Needed before the fast path, as QString::left() returns the whole text for a negative count.
    if (n <= 0) return QString();
    if (hasOneUnitPerCharacter(text)) return text.left(n);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) return text;
        position = next;
        ++count;
    }
    return text.left(position);
}

QString cut(const QString& text, qsizetype n) {
    if (characterCount(text) <= n) return text;
    return characterPrefix(text, n) + QStringLiteral("…");
}

qsizetype characterOffset(const QString& text, qsizetype index) {
    if (hasOneUnitPerCharacter(text)) return index;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        // Counts the clusters that end at or before index. For "e" + U+0301 + "x" the boundaries
        // are 2 and 3: index 2 gives 1, while index 1 lies inside the first cluster and gives 0.
        if (next == -1 || next > index) return count;
        ++count;
        if (next == index) return count;
    }
}

std::optional<qsizetype> firstOccurrence(const QString& haystack, const QString& needle) {
    const qsizetype index = haystack.indexOf(needle);
    if (index < 0) return std::nullopt;
    return characterOffset(haystack, index);
}

int compareCodePoints(QStringView a, QStringView b) {
    // Find the first differing UTF-16 unit; below U+D800 unit order is code point order. Above it,
    // units of surrogate pairs (code points beyond U+FFFF) must sort after U+E000…U+FFFF, so those
    // are lifted above them. A lone surrogate counts as the code point of its unit.
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    qsizetype i = 0;
    while (i < common && pa[i] == pb[i])
        ++i;
    if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Ranks the unit at the first difference. U+1F600 starts with the unit D83D, which is lifted
    // to 0x1D83D and so sorts after U+E000. The look back at i - 1 covers pairs with the same lead
    // that differ only in the trail.
    const auto rankAt = [i](const char16_t* p, qsizetype size) -> char32_t {
        const char16_t unit = p[i];
        if (unit < 0xD800) return unit;
        const bool pairedLead =
            QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(p[i + 1]);
        const bool pairedTrail = QChar::isLowSurrogate(unit) && i > 0 && QChar::isHighSurrogate(p[i - 1]);
        if (pairedLead || pairedTrail) return char32_t(unit) + 0x10000; // beyond every BMP unit
        return unit;
    };
    const char32_t ra = rankAt(pa, a.size());
    const char32_t rb = rankAt(pb, b.size());
    return ra < rb ? -1 : 1;
}

} // namespace Text
