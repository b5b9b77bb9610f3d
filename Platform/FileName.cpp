/*
 * Converts file names between raw bytes and QString so that invalid UTF-8 survives the round trip.
 * Decoding hands valid input to Qt and otherwise goes sequence by sequence; encoding converts the
 * text between kept bytes in runs and puts those bytes back between them.
 */
#include "Platform/FileName.h"

#include <QByteArrayView>

namespace {

// The length of the valid UTF-8 sequence at `at` (never an overlong form, a surrogate or beyond U+10FFFF),
// 0 when there is none. `code` gets its code point.
int validSequence(std::string_view bytes, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only begin overlong forms. For C3 A9 the lead
    // gives 3, and the next byte makes it U+00E9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name counts as invalid, and this check keeps the loop
    // below within the bytes.
    if (at + static_cast<std::size_t>(length) > bytes.size()) return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // E0 80 80 passes the loop with code 0 and is refused here, being below 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

namespace FileName {

QString decode(std::string_view bytes) {
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (view.isValidUtf8()) return QString::fromUtf8(view);
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = validSequence(bytes, at, code);
        if (length == 0) {
            // Only this one byte is consumed, so the next is judged afresh: E2 41 becomes U+DCE2
            // and "A". ASCII is always valid, so the unit falls in the range keptByte accepts.
            name += QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            name += QChar(QChar::highSurrogate(code));
            name += QChar(QChar::lowSurrogate(code));
        } else {
            name += QChar(char16_t(code));
        }
        at += static_cast<std::size_t>(length);
    }
    return name;
}

QByteArray encode(QStringView name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart) bytes += name.sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        // The unit alone is not enough: U+1F480 is stored as D83D DC80, whose second half looks
        // like a kept byte 0x80.
        const int kept = keptByte(name[i].unicode());
        // A low surrogate right after a high one is half of a real character.
        if (kept < 0 || (i > 0 && name[i - 1].isHighSurrogate())) continue;
        // The text before the kept byte goes out first to preserve the order.
        flush(i);
        bytes += static_cast<char>(kept);
        runStart = i + 1;
    }
    flush(name.size());
    return bytes;
}

} // namespace FileName
