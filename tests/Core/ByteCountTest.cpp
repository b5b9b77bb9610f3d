/*
 * Formats sizes in steps of 1000 with a decimal comma, one table row for each unit or rounding
 * edge. The unit is settled after rounding: 999,600 bytes would round to 1000 KB and therefore
 * become 1 MB.
 */
#include "Core/ByteCount.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCount, fileSizesCountInThousands) {
    const struct {
        const char* behaviour;
        std::int64_t bytes;
        const char* text;
    } rows[] = {
        {"single bytes", 1, "1 Byte"},
        {"below a thousand", 999, "999 Byte"},
        {"a thousand is a kilobyte", 1000, "1 KB"},
        {"kilobytes round to whole ones", 1'499, "1 KB"},
        {"a rounded 1000 KB moves up to MB", 999'600, "1 MB"},
        {"megabytes with one decimal", 1'550'000, "1,6 MB"},
        {"gigabytes with up to two decimals", 2'345'000'000, "2,35 GB"},
        {"trailing zeros are dropped", 3'000'000'000, "3 GB"},
        {"terabytes", 4'200'000'000'000, "4,2 TB"},
    };
    // Halves round up, so 1,550,000 bytes give 1,6 MB.
    for (const auto& row : rows)
        EXPECT_EQ(ByteCount::file(row.bytes), QString::fromUtf8(row.text)) << row.behaviour;
}

} // namespace
