/*
 * Checks how date tokens become a filter with an optional lower and upper bound, and how filters
 * are merged, turned into a predicate and explained. The fixture fixes the time zone and the
 * current moment, so relative tokens such as >3j give the same bounds on any machine and day.
 * Expected moments are written with their offset, which makes the effect of the clock change
 * visible. Later tests obtain their filters from parse, so a fault there shows up in them as well.
 */
#include "Core/Search/DateFilter.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

namespace {

// Calendar rules depend on the zone; Berlin has a daylight-saving change in the week before `now`.
class DateFilterTest : public ::testing::Test {
protected:
    // Must live as long as the test, because parse works out days and months in local time.
    ScopedTimeZone zone_;

    // The offset in the text fixes the moment, and QDateTime compares moments. An expected value
    // thus equals a local time even if the two are represented differently.
    static QDateTime at(const char* iso) {
        return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    }

    // Tuesday after the switch to summer time on Sunday, 31 March 2024.
    const QDateTime now = at("2024-04-02T12:00:00+02:00");
};

TEST_F(DateFilterTest, parsesTokens) {
    struct Row {
        const char* behaviour;
        QString token;
        const char* from; // nullptr: absent
        const char* to;
        const char* now = nullptr; // nullptr: the DST-week now
    };
    // The direction is easy to mix up: > means older and sets the upper bound, < means newer and
    // sets the lower one. Calendar steps keep the wall time, so the week back from 2 April 12:00
    // spans 167 hours and not 168. A month back from 31 March lands on 29 February, the last day
    // there is. A week back from 7 April 02:30 would be 31 March 02:30, which the clocks skip, so
    // it becomes 03:30. Upper bounds end at 23:59:59, the last full second.
    const Row rows[] = {
        {"older than years sets only the upper bound", ">3j", nullptr, "2021-04-02T12:00:00+02:00"},
        {"newer than years sets only the lower bound", "<2j", "2022-04-02T12:00:00+02:00", nullptr},
        {"the unit is read in any case", ">3J", nullptr, "2021-04-02T12:00:00+02:00"},
        {"y is a year too", ">3y", nullptr, "2021-04-02T12:00:00+02:00"},
        {"a plus sign is allowed", ">+3j", nullptr, "2021-04-02T12:00:00+02:00"},
        {"blanks around the token are ignored", " <2j\t", "2022-04-02T12:00:00+02:00", nullptr},
        {"a week back across the clock change keeps the wall time", "<1w", "2024-03-26T12:00:00+01:00",
         nullptr},
        {"days back across the clock change keep the wall time", "<3t", "2024-03-30T12:00:00+01:00", nullptr},
        {"d is a day too", "<3d", "2024-03-30T12:00:00+01:00", nullptr},
        {"months back keep the day", "<1m", "2024-03-02T12:00:00+01:00", nullptr},
        {"months back clamp to the shorter month", "<1m", "2024-02-29T12:00:00+01:00", nullptr,
         "2024-03-31T12:00:00+02:00"},
        {"a wall time the clock change skips moves forward by the gap", "<1w", "2024-03-31T03:30:00+02:00",
         nullptr, "2024-04-07T02:30:00+02:00"},
        {"an open end takes the whole start year", "2024..", "2024-01-01T00:00:00+01:00", nullptr},
        {"an open start takes the whole end month", "..2025-08", nullptr, "2025-08-31T23:59:59+02:00"},
        {"a closed range", "2024..2025-08", "2024-01-01T00:00:00+01:00", "2025-08-31T23:59:59+02:00"},
        {"a day is whole", "2017-03-16", "2017-03-16T00:00:00+01:00", "2017-03-16T23:59:59+01:00"},
        {"the day of the clock change has 23 hours", "2024-03-31", "2024-03-31T00:00:00+01:00",
         "2024-03-31T23:59:59+02:00"},
        {"an overflowing day rolls into the next month", "2024-02-30", "2024-03-01T00:00:00+01:00",
         "2024-03-01T23:59:59+01:00"},
        {"a range of one day equals that day", "2017-03-16..2017-03-16", "2017-03-16T00:00:00+01:00",
         "2017-03-16T23:59:59+01:00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        const auto filter = DateFilter::parse(r.token, r.now ? at(r.now) : now);
        // Stops the test here, since the lines below dereference the filter.
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(filter->from.has_value(), r.from != nullptr);
        EXPECT_EQ(filter->to.has_value(), r.to != nullptr);
        // A wrong presence has been reported above without stopping, so both sides are checked
        // again before they are dereferenced.
        if (r.from && filter->from) {
            EXPECT_EQ(*filter->from, at(r.from));
        }
        if (r.to && filter->to) {
            EXPECT_EQ(*filter->to, at(r.to));
        }
    }
}

TEST_F(DateFilterTest, rejectsWhatIsNoDateToken) {
    // Some near misses mark the limits. A year or month alone is valid as the end of a range but
    // not by itself. Day 32 is refused for every month, while 30 February passes and rolls over.
    // The count 9223372036854775807 is the largest 64-bit one, so turning weeks into days would
    // overflow.
    const QString tokens[] = {
        "",
        " ",
        ">0j",
        ">-1j",
        ">3x",
        ">j",
        ">",
        "<",
        ">3",
        "..",
        "2024..2025..2026",
        "2024..x",
        "x..2024",
        "2024",
        "2024-05",
        "1969-12-31",
        "2201-01-01",
        "2024-13-01",
        "2024-00-10",
        "2024-05-32",
        "2024-05-01-02",
        "2024-5-1",
        "bericht",
        // Counts the calendar cannot represent, or that do not fit a 64-bit number at all.
        ">99999999999j",
        "<9223372036854775807j",
        ">9223372036854775807m",
        "<9223372036854775807w",
        ">9223372036854775807t",
        ">99999999999999999999d",
    };
    for (const QString& token : tokens)
        EXPECT_FALSE(DateFilter::parse(token, now).has_value()) << token.toStdString();
}

TEST_F(DateFilterTest, bareDays) {
    // Follows the rules of parse for a single day: blanks around it are ignored and 30 February is
    // accepted.
    EXPECT_TRUE(DateFilter::isBareDay("2017-03-16"));
    EXPECT_TRUE(DateFilter::isBareDay(" 2024-02-30 "));
    for (const QString token :
         {"2024-13-01", "1969-12-31", "2201-01-01", "2024..", "2024-05", "17-03-2016", "2017-03-1x"})
        EXPECT_FALSE(DateFilter::isBareDay(token)) << token.toStdString();
}

TEST_F(DateFilterTest, mergingIntersects) {
    // The bounds overlap: up to 2 April 2023 and from 2 April 2021. The merged filter keeps both,
    // whichever side the call starts from.
    const auto older = *DateFilter::parse(">1j", now);
    const auto newer = *DateFilter::parse("<3j", now);
    const DateFilter both = older.merged(newer);
    EXPECT_EQ(both.from, newer.from);
    EXPECT_EQ(both.to, older.to);
    EXPECT_EQ(newer.merged(older), both);

    const auto from2024 = *DateFilter::parse("2024..", now);
    const auto from2025 = *DateFilter::parse("2025..", now);
    // Of two lower bounds the later one wins, and of two upper bounds the earlier one, so merging
    // can narrow a filter but not widen it.
    EXPECT_EQ(from2024.merged(from2025).from, at("2025-01-01T00:00:00+01:00"));
    EXPECT_FALSE(from2024.merged(from2025).to.has_value());
    const auto until2023 = *DateFilter::parse("..2023", now);
    EXPECT_EQ(until2023.merged(*DateFilter::parse("..2022-06", now)).to, at("2022-06-30T23:59:59+02:00"));
    EXPECT_TRUE(DateFilter().merged(DateFilter()).isEmpty());
}

TEST_F(DateFilterTest, predicateAndExplanation) {
    const auto range = *DateFilter::parse("2024..2025-08", now);
    ASSERT_TRUE(range.predicate().has_value());
    // The numbers are seconds since 1 January 2001 UTC. Midnight in Berlin on 1 January 2024 is
    // 8400 days less one hour: 725760000 - 3600 = 725756400.
    EXPECT_EQ(range.predicate()->formatText(),
              "kMDItemContentModificationDate >= CAST(725756400.000000, \"NSDate\") AND "
              "kMDItemContentModificationDate <= CAST(778370399.000000, \"NSDate\")");
    EXPECT_EQ(range.explanation(), "01.01.2024 bis 31.08.2025");

    const auto from = *DateFilter::parse("2024..", now);
    EXPECT_EQ(from.predicate()->formatText(),
              "kMDItemContentModificationDate >= CAST(725756400.000000, \"NSDate\")");
    EXPECT_EQ(from.explanation(), "ab 01.01.2024");
    EXPECT_EQ(DateFilter::parse(">3j", now)->explanation(), "bis 02.04.2021");
    // With neither bound there is no predicate at all, as opposed to one that matches everything.
    EXPECT_FALSE(DateFilter().predicate().has_value());
    EXPECT_EQ(DateFilter().explanation(), "");
}

} // namespace
