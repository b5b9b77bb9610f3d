#include "Providers/CalculatorProvider.h"

#include "Providers/Arithmetic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

const QString subtitleSuffix = QStringLiteral(" — Enter kopiert das Ergebnis");

// The 21 characters a calculation may hold. A constant, so the first use from several threads is safe.
constexpr std::string_view allowed = "0123456789.,+-*/()^% ";

bool isAllowed(char16_t c) {
    return c < 0x80 && allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

// The number property of the first code point, as the evaluator sees it.
bool startsWithNumber(const QString& text) {
    const char32_t first = text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(text[0], text[1])
                               : text[0].unicode();
    return QChar::isNumber(first);
}

QString ascii(const char* begin, const char* end) {
    return QString::fromLatin1(begin, static_cast<qsizetype>(end - begin));
}

} // namespace

bool CalculatorProvider::isArithmeticOnly(const QString& text) {
    // Characters beyond ASCII, surrogate halves included, are never allowed.
    for (const QChar c : text)
        if (!isAllowed(c.unicode())) return false;
    return true;
}

std::optional<QString> CalculatorProvider::evaluate(const QString& query) {
    if (query.isEmpty() || !isArithmeticOnly(query)) return std::nullopt;
    bool hasDigit = false;
    for (const QChar c : query)
        hasDigit = hasDigit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    if (!hasDigit) return std::nullopt;
    const auto value = Arithmetic::evaluate(query);
    if (!value) return std::nullopt;
    const double x = *value;
    // Written without the locale: Qt puts the C library into the user's, where "%g" writes a comma.
    char buffer[64];
    if (std::round(x) == x && std::fabs(x) < 1e15) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(x));
        if (error != std::errc()) return std::nullopt;
        return ascii(buffer, end);
    }
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
    if (error != std::errc()) return std::nullopt;
    return ascii(buffer, end);
}

bool CalculatorProvider::canHandle(const QString& text, QueryMode mode) const {
    if (mode != QueryMode::auto_ && mode != QueryMode::calculator) return false;
    if (text.isEmpty()) return false;
    if (mode == QueryMode::auto_ && !startsWithNumber(text) && text[0] != QLatin1Char('(') &&
        text[0] != QLatin1Char('-'))
        return false;
    return isArithmeticOnly(text);
}

void CalculatorProvider::search(const QString& text, QueryMode, std::uint64_t token,
                                std::shared_ptr<ResultSink> sink) {
    const auto result = evaluate(text);
    if (!result) {
        sink->finished(token, id_);
        return;
    }
    SearchHit hit;
    hit.id = QStringLiteral("calc:") + text;
    hit.title = *result;
    hit.subtitle = text + subtitleSuffix;
    hit.score = 9000;
    hit.providerID = id_;
    hit.activate = [value = *result] {
        // setText replaces everything on the clipboard, so no older format survives beside the value.
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(value, QClipboard::Clipboard);
    };
    sink->deliver({hit}, token, id_);
    sink->finished(token, id_);
}
