#include "Core/Text.h"

#include <QTextBoundaryFinder>

namespace Text {

bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start))) ++start;
    while (end > start && isBlank(text.at(end - 1))) --end;
    if (start == 0 && end == text.size()) return text;
    return text.mid(start, end - start);
}

namespace {
// Cheap check: text made only of ASCII without CR (CR LF is one cluster) has one character per unit.
bool isSimple(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || c == QLatin1Char('\r')) return false;
    return true;
}
} // namespace

qsizetype characterCount(const QString& text) {
    if (isSimple(text)) return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString characterPrefix(const QString& text, qsizetype n) {
    if (n <= 0) return QString();
    if (isSimple(text)) return text.left(n);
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
    if (isSimple(text)) return index;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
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
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = a[i].unicode();
        char32_t cb = b[j].unicode();
        if (QChar::isHighSurrogate(ca) && i + 1 < a.size() && a[i + 1].isLowSurrogate())
            ca = QChar::surrogateToUcs4(a[i], a[i + 1]), ++i;
        if (QChar::isHighSurrogate(cb) && j + 1 < b.size() && b[j + 1].isLowSurrogate())
            cb = QChar::surrogateToUcs4(b[j], b[j + 1]), ++j;
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace Text
