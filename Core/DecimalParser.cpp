/*
 * Checks sign and digits by hand, copies them into a small ASCII buffer and leaves conversion and
 * range check to from_chars.
 */
#include "Core/DecimalParser.h"

#include <charconv>

namespace DecimalParser {

std::optional<std::int64_t> parseInt64(QStringView text) {
    // The limit keeps sign and digits within the buffer; leading zeros count towards it.
    if (text.isEmpty() || text.size() > 32) return std::nullopt;
    char buffer[34];
    qsizetype length = 0;
    qsizetype start = 0;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        start = 1;
    }
    if (start == text.size()) return std::nullopt;
    // from_chars accepts a minus but no plus, so a plus is dropped.
    if (negative) buffer[length++] = '-';
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        buffer[length++] = static_cast<char>(c);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + length, value);
    if (error != std::errc() || end != buffer + length) return std::nullopt;
    return value;
}

} // namespace DecimalParser
