#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Text helpers shared by the search core. "Characters" here are user-perceived characters (grapheme
// clusters): an emoji with modifiers or a letter with a combining mark counts once and is never cut.
namespace Text {

// Blanks are the Unicode space separators and the tab. Line breaks are not blanks.
bool isBlank(QChar c);
// Trims blanks at both ends and keeps line breaks (QString::trimmed would strip "\n" too).
QString trimBlanks(const QString& text);

// Cheap check for the fast paths: ASCII without CR (CR LF is one cluster) has one character per unit.
// Inline, as the ranking runs it for every name.
inline bool hasOneUnitPerCharacter(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || c == QLatin1Char('\r')) return false;
    return true;
}
qsizetype characterCount(const QString& text);
// The first n characters.
QString characterPrefix(const QString& text, qsizetype n);
// Texts longer than n characters are cut to n and end with "…".
QString cut(const QString& text, qsizetype n);
// The character offset at which UTF-16 index `index` lies (index must be a cluster boundary or inside one).
qsizetype characterOffset(const QString& text, qsizetype index);
// Character offset of the first occurrence of needle in haystack (literal, case-sensitive).
std::optional<qsizetype> firstOccurrence(const QString& haystack, const QString& needle);

// Orders by Unicode code point (QString::compare orders by UTF-16 unit, which puts characters beyond
// U+FFFF before U+E000…U+FFFF). Negative, zero or positive like strcmp.
int compareCodePoints(QStringView a, QStringView b);
inline bool codePointLess(QStringView a, QStringView b) { return compareCodePoints(a, b) < 0; }

} // namespace Text
