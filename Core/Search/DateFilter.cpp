#include "Core/Search/DateFilter.h"

#include "Core/DecimalParser.h"
#include "Core/Text.h"

#include <QLocale>
#include <QStringList>

namespace {

// Far beyond any file date, well inside what QDate and QDateTime hold; a count that lands outside is a
// date the calendar cannot represent. (Qt's own addYears/addMonths take an int and wrap silently.)
constexpr qint64 yearLimit = 100000;

std::optional<qint64> wholeNumber(const QString& text) {
    const auto value = DecimalParser::parseInt64(text);
    if (!value) return std::nullopt;
    return *value;
}

QString normalisedToken(const QString& token) {
    return Text::trimBlanks(token).toLower();
}

bool looksLikeDay(const QString& text) {
    return text.size() == 10 && text.count(QLatin1Char('-')) == 2;
}

// The start of the day in local time: midnight, or the first valid moment where a daylight-saving change
// skips midnight.
std::optional<QDateTime> localMidnight(QDate date) {
    if (!date.isValid()) return std::nullopt;
    const QDateTime start = date.startOfDay(Qt::LocalTime);
    if (!start.isValid()) return std::nullopt;
    return start;
}

// A wall-clock time in local time. One that a daylight-saving change skips (Qt calls it invalid) moves
// forward by the length of the gap, as the calendar does: 02:30 on the night clocks jump to 03:00 is
// 03:30.
std::optional<QDateTime> localTime(QDate date, QTime time) {
    const QDateTime plain(date, time, Qt::LocalTime);
    if (plain.isValid()) return plain;
    const int offsetBefore = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
    const QDateTime shifted = QDateTime(date, time, Qt::OffsetFromUTC, offsetBefore).toLocalTime();
    if (!shifted.isValid()) return std::nullopt;
    return shifted;
}

// QDate's proleptic Gregorian calendar has no year 0, so astronomical years at or below 0 shift by one.
std::optional<QDate> dateOf(qint64 astronomicalYear, int month, int day) {
    if (astronomicalYear < -yearLimit || astronomicalYear > yearLimit) return std::nullopt;
    const int year = int(astronomicalYear <= 0 ? astronomicalYear - 1 : astronomicalYear);
    // Built as the 1st plus days: QDate rejects 30 February, the calendar rolls it into March.
    const QDate first(year, month, 1);
    if (!first.isValid()) return std::nullopt;
    const QDate date = first.addDays(day - 1);
    if (!date.isValid()) return std::nullopt;
    return date;
}

qint64 astronomicalYear(QDate date) {
    return date.year() < 0 ? qint64(date.year()) + 1 : date.year();
}

// now moved back by count units, keeping the wall-clock time like the calendar does (a week back across
// a daylight-saving change is seven calendar days, not 168 hours).
std::optional<QDateTime> before(const QDateTime& now, const DateFilter::Amount& amount) {
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    std::optional<QDate> date;
    switch (amount.unit) {
    case DateFilter::Unit::year:
    case DateFilter::Unit::month: {
        // Checked before multiplying, so no count can overflow the month arithmetic.
        const qint64 perUnit = amount.unit == DateFilter::Unit::year ? 12 : 1;
        if (amount.count > yearLimit * 4 * 12 / perUnit) return std::nullopt;
        const qint64 back = amount.count * perUnit;
        const qint64 index = astronomicalYear(today) * 12 + (today.month() - 1) - back;
        const qint64 year = index >= 0 ? index / 12 : -((-index + 11) / 12);
        const int month = int(index - year * 12) + 1;
        const auto first = dateOf(year, month, 1);
        if (!first) return std::nullopt;
        // Adding months keeps the day, clamped to the end of the shorter month (31 March → 29 February).
        date = dateOf(year, month, std::min(today.day(), first->daysInMonth()));
        break;
    }
    case DateFilter::Unit::week:
    case DateFilter::Unit::day: {
        const qint64 perUnit = amount.unit == DateFilter::Unit::week ? 7 : 1;
        if (amount.count > yearLimit * 366 * 4) return std::nullopt;
        const QDate moved = today.addDays(-amount.count * perUnit);
        if (!moved.isValid() || std::abs(astronomicalYear(moved)) > yearLimit) return std::nullopt;
        date = moved;
        break;
    }
    }
    if (!date) return std::nullopt;
    return localTime(*date, local.time());
}

QString dayText(const QDateTime& time) {
    return QLocale::c().toString(time.toLocalTime().date(), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

std::optional<DateFilter::Components> DateFilter::components(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() > 3) return std::nullopt;
    const auto year = wholeNumber(parts.at(0));
    if (!year || *year < 1970 || *year > 2200) return std::nullopt;
    Components result{int(*year), 0, 0};
    if (parts.size() == 1) return result;
    const auto month = wholeNumber(parts.at(1));
    if (!month || *month < 1 || *month > 12) return std::nullopt;
    result.month = int(*month);
    if (parts.size() == 2) return result;
    const auto day = wholeNumber(parts.at(2));
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    result.day = int(*day);
    return result;
}

std::optional<QDateTime> DateFilter::startOf(const QString& text) {
    const auto c = components(text);
    if (!c) return std::nullopt;
    const auto date = dateOf(c->year, c->month ? c->month : 1, c->day ? c->day : 1);
    if (!date) return std::nullopt;
    return localMidnight(*date);
}

std::optional<QDateTime> DateFilter::endOf(const QString& text) {
    const auto c = components(text);
    if (!c) return std::nullopt;
    const auto start = startOf(text);
    if (!start) return std::nullopt;
    const QDate first = start->date();
    const QDate next = c->day ? first.addDays(1) : c->month ? first.addMonths(1) : first.addYears(1);
    const auto nextStart = localMidnight(next);
    if (!nextStart) return std::nullopt;
    return nextStart->addSecs(-1);
}

std::optional<DateFilter::Amount> DateFilter::splitAmount(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    Unit unit;
    switch (text.back().unicode()) {
    case u'j':
    case u'y':
        unit = Unit::year;
        break;
    case u'm':
        unit = Unit::month;
        break;
    case u'w':
        unit = Unit::week;
        break;
    case u't':
    case u'd':
        unit = Unit::day;
        break;
    default:
        return std::nullopt;
    }
    const QString number = text.chopped(1);
    if (number.isEmpty()) return std::nullopt;
    const auto count = wholeNumber(number);
    if (!count || *count < 1) return std::nullopt;
    return Amount{*count, unit};
}

std::optional<DateFilter> DateFilter::parse(const QString& token, const QDateTime& now) {
    const QString text = normalisedToken(token);
    if (text.isEmpty()) return std::nullopt;

    const QChar first = text.front();
    if (first == u'>' || first == u'<') {
        const auto amount = splitAmount(text.mid(1));
        if (!amount) return std::nullopt;
        const auto reference = before(now, *amount);
        if (!reference) return std::nullopt;
        DateFilter filter;
        if (first == u'>')
            filter.to = reference;
        else
            filter.from = reference;
        return filter;
    }

    if (text.contains(QStringLiteral(".."))) {
        const QStringList parts = text.split(QStringLiteral(".."));
        if (parts.size() != 2) return std::nullopt;
        if (parts.at(0).isEmpty() && parts.at(1).isEmpty()) return std::nullopt;
        DateFilter filter;
        if (!parts.at(0).isEmpty()) {
            filter.from = startOf(parts.at(0));
            if (!filter.from) return std::nullopt;
        }
        if (!parts.at(1).isEmpty()) {
            filter.to = endOf(parts.at(1));
            if (!filter.to) return std::nullopt;
        }
        return filter;
    }

    if (looksLikeDay(text)) {
        const auto start = startOf(text);
        const auto end = endOf(text);
        if (!start || !end) return std::nullopt;
        return DateFilter{start, end};
    }
    return std::nullopt;
}

bool DateFilter::isBareDay(const QString& token) {
    const QString text = normalisedToken(token);
    return looksLikeDay(text) && startOf(text) && endOf(text);
}

DateFilter DateFilter::merged(const DateFilter& other) const {
    DateFilter result;
    if (from && other.from)
        result.from = std::max(*from, *other.from);
    else
        result.from = from ? from : other.from;
    if (to && other.to)
        result.to = std::min(*to, *other.to);
    else
        result.to = to ? to : other.to;
    return result;
}

std::optional<Predicate> DateFilter::predicate() const {
    QList<Predicate> clauses;
    if (from) clauses << Predicate::modifiedFrom(double(from->toMSecsSinceEpoch()) / 1000.0);
    if (to) clauses << Predicate::modifiedTo(double(to->toMSecsSinceEpoch()) / 1000.0);
    if (clauses.isEmpty()) return std::nullopt;
    return Predicate::andOf(clauses);
}

QString DateFilter::explanation() const {
    if (from && to) return dayText(*from) + QStringLiteral(" bis ") + dayText(*to);
    if (to) return QStringLiteral("bis ") + dayText(*to);
    if (from) return QStringLiteral("ab ") + dayText(*from);
    return QString();
}
