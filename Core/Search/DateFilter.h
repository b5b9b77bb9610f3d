#pragma once

#include "Platform/FileIndex/Predicate.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The modification-date part of the file query language. One typed token (">3j", "<2w", "2024..2025-08",
// "2017-03-16") gives an optional inclusive lower and upper bound; several tokens are intersected.
// Calendar work is Gregorian in the machine's current time zone. Nothing keeps from <= to: an inverted
// filter simply matches nothing. Pure value; every function may run on any thread.
struct DateFilter {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    bool isEmpty() const { return !from && !to; }

    // None when the token is no date token. `now` is the reference of the relative forms.
    static std::optional<DateFilter> parse(const QString& token,
                                           const QDateTime& now = QDateTime::currentDateTime());
    // A complete calendar day such as "2017-03-16" (the day may overflow into the next month).
    static bool isBareDay(const QString& token);

    // The intersection: the later lower bound and the earlier upper bound.
    DateFilter merged(const DateFilter& other) const;
    // A clause over the content modification date; none when the filter is empty.
    std::optional<Predicate> predicate() const;
    // The German phrase for the status line, dates as dd.MM.yyyy.
    QString explanation() const;

    struct Components {
        int year = 0;
        int month = 0; // 0: not given
        int day = 0;   // 0: not given
    };
    enum class Unit { year, month, week, day };
    struct Amount {
        qint64 count = 0;
        Unit unit = Unit::day;
    };
    // "2024", "2024-05", "2024-05-01" (year 1970 … 2200, month 1 … 12, day 1 … 31).
    static std::optional<Components> components(const QString& text);
    // Midnight at the start of the year, month or day.
    static std::optional<QDateTime> startOf(const QString& text);
    // One second before the start of the following year, month or day.
    static std::optional<QDateTime> endOf(const QString& text);
    // "3j" → 3 years; units j/y, m, w, t/d; the count is at least 1.
    static std::optional<Amount> splitAmount(const QString& text);

    bool operator==(const DateFilter& other) const = default;
};
