/*
 * Folds names for comparison, from UTF-16 or UTF-8, each with a quick path for pure ASCII. Other
 * UTF-8 text goes through fold(), and both quick paths must give what it gives, or a folded
 * pattern would miss names folded here.
 */
#include "Platform/FileIndex/NameFolding.h"

namespace NameFolding {

QString fold(QStringView text) {
    // Most names are ASCII: lower-casing A–Z is all their folding does.
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        QString lowered(text.size(), Qt::Uninitialized);
        QChar* out = lowered.data();
        for (const QChar c : text)
            *out++ = (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
        return lowered;
    }
    // Decomposing splits "ä" into "a" and a combining mark, which the loop then drops.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        // isMark() needs the whole code point, so a surrogate pair is joined first; an unpaired
        // surrogate is kept as one unit.
        const char32_t code = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                                  ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                                  : decomposed.at(i).unicode();
        const int width = code > 0xFFFF ? 2 : 1;
        if (!QChar::isMark(code)) kept.append(QStringView(decomposed).sliced(i, width));
        i += width - 1;
    }
    return kept.toCaseFolded();
}

std::string foldUtf8(std::string_view utf8) {
    bool ascii = true;
    // Unsigned, because a signed char would never reach 0x80.
    for (unsigned char c : utf8)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string out(utf8);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return fold(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))).toStdString();
}

} // namespace NameFolding
