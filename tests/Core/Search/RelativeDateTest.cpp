/*
 * Checks that the span between two times is told in German in its largest fitting unit, with "vor"
 * for the past, "in" for the future and the right singular or plural.
 */
#include "Core/Search/RelativeDate.h"

#include <gtest/gtest.h>

namespace {

TEST(RelativeDate, namesTheLargestUnitInGerman) {
    // 2026-06-15 12:00:00 UTC; months are counted in the local calendar, far from any month end.
    const double now = 1781524800.0;
    // Offsets are seconds added to now. Partial units are cut off, not rounded: 359 seconds stay 5
    // minutes, and 27 days are 3 weeks.
    const struct {
        double offset;
        const char* text;
    } cases[] = {
        {0, "vor 0 Sekunden"},          {-0.4, "vor 0 Sekunden"},        {-1, "vor 1 Sekunde"},
        {-30, "vor 30 Sekunden"},       {-60, "vor 1 Minute"},           {-5 * 60 - 59, "vor 5 Minuten"},
        {-3600, "vor 1 Stunde"},        {-3 * 3600, "vor 3 Stunden"},    {-86400, "vor 1 Tag"},
        {-2 * 86400, "vor 2 Tagen"},    {-8 * 86400, "vor 1 Woche"},     {-27 * 86400, "vor 3 Wochen"},
        {-40 * 86400, "vor 1 Monat"},   {-100 * 86400, "vor 3 Monaten"}, {-400 * 86400, "vor 1 Jahr"},
        {-800 * 86400, "vor 2 Jahren"}, {5 * 60, "in 5 Minuten"},        {2 * 86400, "in 2 Tagen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeDate::german(now + c.offset, now), QString::fromUtf8(c.text)) << c.offset;
}

} // namespace
