#include "Core/ByteCount.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace ByteCount {

namespace {

QString format(std::int64_t bytes, double base) {
    static const QLocale german = [] {
        QLocale locale(QLocale::German, QLocale::Germany);
        // Sizes stay below four digits in their unit; "1.023 KB" would read like a decimal.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    if (bytes < base && bytes > -base)
        return german.toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" Byte");
    static const std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
    static const std::array<int, 5> decimals{0, 1, 2, 2, 2};
    double value = static_cast<double>(bytes) / base;
    std::size_t unit = 0;
    // Rounding can carry a value up to the next unit ("1024 KB", "1000 KB"); move on before formatting.
    const auto rounded = [&] {
        const double scale = std::pow(10.0, decimals[unit]);
        return std::abs(std::round(value * scale) / scale);
    };
    while (unit + 1 < units.size() && rounded() >= base) {
        value /= base;
        ++unit;
    }
    QString text = german.toString(value, 'f', decimals[unit]);
    const QChar comma = german.decimalPoint().at(0);
    if (text.contains(comma)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(comma)) text.chop(1);
    }
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace

QString memory(std::int64_t bytes) {
    return format(bytes, 1024.0);
}

QString file(std::int64_t bytes) {
    return format(bytes, 1000.0);
}

} // namespace ByteCount
