#include "Platform/LikeMatcher.h"

namespace {

bool isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Length in UTF-16 units of the character at i: "?" consumes a whole code point, never half a pair.
qsizetype unitsAt(QStringView text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

} // namespace

LikeMatcher::LikeMatcher(const QString& pattern) : pattern_(fold(pattern)) {}

QString LikeMatcher::fold(QStringView text) {
    if (isAscii(text)) {
        QString lowered(text.size(), Qt::Uninitialized);
        QChar* out = lowered.data();
        for (const QChar c : text)
            *out++ = (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
        return lowered;
    }
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t c = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                               ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                               : decomposed.at(i).unicode();
        const qsizetype n = unitsAt(decomposed, i);
        if (QChar::category(c) != QChar::Mark_NonSpacing) kept.append(QStringView(decomposed).sliced(i, n));
        i += n;
    }
    return kept.toCaseFolded();
}

bool LikeMatcher::matches(QStringView text) const {
    return matchesFolded(fold(text));
}

bool LikeMatcher::matchesFolded(QStringView text) const {
    const QStringView pattern(pattern_);
    qsizetype p = 0;
    qsizetype t = 0;
    // Where to resume after the last "*": the pattern position behind it and the text position it
    // currently swallows up to. Earlier stars never need revisiting: whatever an earlier star would take
    // more, the last one can take instead.
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == u'*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == u'?') {
                t += unitsAt(text, t);
                ++p;
                continue;
            }
            if (pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0) return false;
        // Let the last star swallow one more character and try again from behind it.
        starT += unitsAt(text, starT);
        t = starT;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}
