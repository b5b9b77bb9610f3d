#include "Platform/Console.h"

#include "Platform/FileName.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {
std::mutex lock;
std::function<void(const QString&)> capture;
} // namespace

namespace Console {

void print(const QString& value) {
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
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == u'\\' || c.isSurrogate();
    };
    if (std::none_of(text.begin(), text.end(), needsEscape)) return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (!needsEscape(c)) {
            out += c;
            continue;
        }
        switch (u) {
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\a':
            out += QLatin1String("\\a");
            continue;
        case u'\b':
            out += QLatin1String("\\b");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\v':
            out += QLatin1String("\\v");
            continue;
        case u'\f':
            out += QLatin1String("\\f");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        default:
            break;
        }
        if (const int byte = FileName::keptByte(u); byte >= 0)
            out += QString::asprintf("\\x%02x", byte);
        else if (u < 0x80)
            out += QString::asprintf("\\x%02x", unsigned(u));
        else
            out += QString::asprintf("\\u%04x", unsigned(u)); // C1 and any other lone surrogate
    }
    return out;
}

void setCapture(std::function<void(const QString&)> newCapture) {
    std::lock_guard guard(lock);
    capture = std::move(newCapture);
}

} // namespace Console
