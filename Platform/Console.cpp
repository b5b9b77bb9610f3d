/*
 * Prints one value per call and makes outside text printable. print() hands the value to the
 * capture function when one is set and otherwise writes it to stdout. escaped() is a separate step
 * that print() does not take, so callers escape outside text before they print it.
 */
#include "Platform/Console.h"

#include "Platform/FileName.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

namespace {
// The short escapes of C, as ls prints them.
constexpr std::pair<char16_t, const char*> shortEscapes[] = {
    {u'\\', "\\\\"}, {u'\a', "\\a"}, {u'\b', "\\b"}, {u'\t', "\\t"},
    {u'\n', "\\n"},  {u'\v', "\\v"}, {u'\f', "\\f"}, {u'\r', "\\r"},
};
std::mutex lock;
std::function<void(const QString&)> capture;
} // namespace

namespace Console {

void print(const QString& value) {
    // Held over the whole call, so lines from several threads do not mix. The capture function
    // runs under it too and must not call print() or setCapture(), as the mutex is not recursive.
    std::lock_guard guard(lock);
    if (capture) {
        capture(value);
        return;
    }
    const QByteArray bytes = value.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString escaped(QStringView text) {
    const auto needsEscape = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == u'\\' || c.isSurrogate() ||
               (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || // bidirectional controls
               u == 0x200E || u == 0x200F || u == 0x061C; // and the marks, which move what follows as well
    };
    if (std::none_of(text.begin(), text.end(), needsEscape)) return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // Comes before needsEscape(), which is true for every surrogate: a valid pair is copied
        // whole, and only a lone half is escaped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (!needsEscape(c)) {
            out += c;
            continue;
        }
        const auto shortForm = std::find_if(std::begin(shortEscapes), std::end(shortEscapes),
                                            [u](const auto& escape) { return escape.first == u; });
        if (shortForm != std::end(shortEscapes)) {
            out += QLatin1String(shortForm->second);
            continue;
        }
        if (const int byte = FileName::keptByte(u); byte >= 0)
            out += QString::asprintf("\\x%02x", byte);
        else if (u < 0x80)
            out += QString::asprintf("\\x%02x", unsigned(u));
        else
            out += QString::asprintf("\\u%04x", unsigned(u)); // C1, bidi controls, any other lone surrogate
    }
    return out;
}

void setCapture(std::function<void(const QString&)> newCapture) {
    std::lock_guard guard(lock);
    capture = std::move(newCapture);
}

} // namespace Console
