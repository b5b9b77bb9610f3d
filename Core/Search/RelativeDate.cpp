/*
 * Orders the two times so that the span is never negative and keeps the direction apart for "vor"
 * or "in". Spans below 28 days are divided by fixed second counts, longer ones are stepped through
 * the calendar.
 */
#include "Core/Search/RelativeDate.h"

#include <QDateTime>
#include <cmath>

namespace {

struct Unit {
    const char* singular;
    const char* plural; // the dative plural, which both "vor" and "in" take
};

constexpr Unit years{"Jahr", "Jahren"};
constexpr Unit months{"Monat", "Monaten"};
constexpr Unit weeks{"Woche", "Wochen"};
constexpr Unit days{"Tag", "Tagen"};
constexpr Unit hours{"Stunde", "Stunden"};
constexpr Unit minutes{"Minute", "Minuten"};
constexpr Unit seconds{"Sekunde", "Sekunden"};

// Only 1 takes the singular, so zero reads "0 Sekunden".
QString phrase(bool past, qint64 value, const Unit& unit) {
    return QString::fromUtf8(past ? "vor " : "in ") + QString::number(value) + QLatin1Char(' ') +
           QString::fromUtf8(value == 1 ? unit.singular : unit.plural);
}

// Floor also rounds times before 1970 towards the earlier millisecond, where the cast alone would
// round towards zero.
QDateTime local(double secondsSince1970) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(secondsSince1970 * 1000.0)));
}

} // namespace

namespace RelativeDate {

QString german(double date, double now) {
    // Equal times count as past.
    const bool past = date <= now;
    const double earlier = past ? date : now;
    const double later = past ? now : date;
    const double span = later - earlier;
    if (span < 86400.0 * 28) {
        // Below four weeks no month can be complete; plain durations are exact enough.
        const auto whole = static_cast<qint64>(std::floor(span));
        // Remainders are dropped: 13 days give "1 Woche".
        if (whole >= 7 * 86400) return phrase(past, whole / (7 * 86400), weeks);
        if (whole >= 86400) return phrase(past, whole / 86400, days);
        if (whole >= 3600) return phrase(past, whole / 3600, hours);
        if (whole >= 60) return phrase(past, whole / 60, minutes);
        return phrase(past, whole, seconds);
    }
    const QDateTime from = local(earlier);
    const QDateTime to = local(later);
    int monthCount = (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    // The difference ignores day and time: 31 January to 1 March starts at 2, but 31 March is too
    // late, leaving 1.
    while (monthCount > 0 && from.addMonths(monthCount) > to)
        --monthCount;
    if (monthCount >= 12) return phrase(past, monthCount / 12, years);
    if (monthCount > 0) return phrase(past, monthCount, months);
    // Reached from 28 days without a complete month: 1 to 30 January gives 4 weeks.
    return phrase(past, static_cast<qint64>(span) / (7 * 86400), weeks);
}

} // namespace RelativeDate
