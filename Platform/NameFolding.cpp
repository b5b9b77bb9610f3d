/*
 * Reduces names to the form they are compared in, with a byte-wise shortcut for pure ASCII that
 * gives the same result as the Unicode route.
 */
#include "Platform/NameFolding.h"

namespace NameFolding {

QString fold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const char32_t code = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                                  ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                                  : decomposed.at(i).unicode();
        // U+1F600 lies above 0xFFFF and gives width 2, so mid() keeps the surrogate pair whole and
        // the step below skips its second half.
        const int width = code > 0xFFFF ? 2 : 1;
        if (!QChar::isMark(code)) kept.append(decomposed.mid(i, width));
        i += width - 1;
    }
    return kept.toCaseFolded();
}

std::string foldUtf8(std::string_view utf8) {
    bool ascii = true;
    // One byte from 0x80 up belongs to a multi-byte character and needs the Unicode route.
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
