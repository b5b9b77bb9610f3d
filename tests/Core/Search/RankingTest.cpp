/*
 * Pins down how Ranking::match grades a name against a query: which kind of match it is, how close
 * it is within that kind, and how both combine into a band for sorting. Two table tests go through
 * checkRows, one with mostly plain names and one with names whose characters take several code
 * units. The last test reads band and tier directly.
 */
#include "Core/Search/Ranking.h"

#include <gtest/gtest.h>

namespace {

using Kind = Ranking::Match::Kind;

// When kind is empty, quality is not read, so the 0 in those rows is only a filler.
struct Row {
    const char* behaviour;
    QString name;
    QString query;
    std::optional<Kind> kind; // none: no match
    double quality;
};

// Has to return void because ASSERT_TRUE leaves the function with a bare return. A row without its
// expected match therefore ends the table, while the other checks go on to the next row.
void checkRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        const auto m = Ranking::match(r.name, r.query);
        if (!r.kind) {
            EXPECT_FALSE(m.has_value());
            continue;
        }
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->kind, *r.kind);
        EXPECT_NEAR(m->quality, r.quality, 1e-9);
    }
}

TEST(RankingMatch, tiersAndClosenessOfPlainNames) {
    // Quality is 1 / (offset * 0.125 + 1) times query length over name length: notes in
    // my-notes.txt sits at offset 3, so 1 / 1.375 * 5 / 12, about 0.303. A subsequence is graded
    // by its spread instead: in readme.md the letters r, m, d are taken at 0, 4 and 8, giving 1 /
    // (8 / 12 + 1) = 0.6.
    checkRows({
        {"equal texts are exact", "notes", "notes", Kind::exact, 1.0},
        {"a leading run is a prefix, closeness by length", "notes-2026.txt", "notes", Kind::prefix, 5.0 / 14},
        {"after a dash starts a word", "my-notes.txt", "notes", Kind::wordStart, 1 / 1.375 * 5.0 / 12},
        {"inside a word is a substring", "keynotes", "notes", Kind::substring, 1 / 1.375 * 5.0 / 8},
        {"characters in order spread over the name", "readme.md", "rmd", Kind::subsequence, 0.6},
        {"unrelated characters do not match", "readme.md", "xyz", std::nullopt, 0},
        {"an empty query never matches", "notes", "", std::nullopt, 0},
        {"an empty query never matches an empty name", "", "", std::nullopt, 0},
        {"a query longer than the name does not match", "note", "notes", std::nullopt, 0},
        {"only the first occurrence counts", "a-b-ab", "ab", Kind::wordStart, 1 / 1.5 * 2.0 / 6},
        {"a later word start does not lift an inner first occurrence", "xab-ab", "ab", Kind::substring,
         1 / 1.125 * 2.0 / 6},
        {"case is not folded", "Notes", "notes", std::nullopt, 0},
        {"plus is no separator", "my+notes", "notes", Kind::substring, 1 / 1.375 * 5.0 / 8},
        {"space separates", "my notes", "notes", Kind::wordStart, 1 / 1.375 * 5.0 / 8},
        {"underscore separates", "my_notes", "notes", Kind::wordStart, 1 / 1.375 * 5.0 / 8},
        {"dot separates", "my.notes", "notes", Kind::wordStart, 1 / 1.375 * 5.0 / 8},
        {"slash separates", "my/notes", "notes", Kind::wordStart, 1 / 1.375 * 5.0 / 8},
        {"the greedy walk takes the earliest characters", "abcabc", "ac", Kind::subsequence,
         1 / (2 / 12.0 + 1)},
    });
}

TEST(RankingMatch, countsUserPerceivedCharacters) {
    // Five code units but four characters, as many as the composed form; lengths and offsets have
    // to count the four.
    const QString decomposedCafe = QStringLiteral("cafe\u0301");
    const QString composedCafe = QStringLiteral("caf\u00e9");
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // thumbs up with a skin tone: one character
    // Two regional indicators that together form one character, so "notes " plus the flag has
    // length 7.
    const QString flagDE = QStringLiteral("\U0001F1E9\U0001F1EA");
    checkRows({
        {"a decomposed name equals the composed query", decomposedCafe, composedCafe, Kind::exact, 1.0},
        {"a composed name equals the decomposed query", composedCafe, decomposedCafe, Kind::exact, 1.0},
        {"a decomposed name begins with the composed query", decomposedCafe + "-liste", composedCafe,
         Kind::prefix, 4.0 / 10},
        {"a bare letter does not match its accented form", decomposedCafe, "cafe", std::nullopt, 0},
        {"an emoji with a modifier is one character of offset", thumb + "-notes", "notes", Kind::wordStart,
         1 / (2 * 0.125 + 1) * 5.0 / 7},
        {"a flag is one character of length", "notes " + flagDE, "notes", Kind::prefix, 5.0 / 7},
        {"the modifier alone is no character of the name", thumb, QStringLiteral("\U0001F44D"), std::nullopt,
         0},
        {"offsets behind umlauts count characters", QStringLiteral("b\u00fcro-notes"), "notes",
         Kind::wordStart, 1 / (5 * 0.125 + 1) * 5.0 / 10},
        {"characters in order across umlauts", QStringLiteral("\u00fcber-alles"), QStringLiteral("\u00fcal"),
         Kind::subsequence, 1 / (6 / 12.0 + 1)},
        {"CR LF is one character", "a\r\nb", "ab", Kind::subsequence, 1 / (2 / 12.0 + 1)},
    });
}

TEST(RankingMatch, bandsKeepTheTiersApartByMoreThanFrecency) {
    const auto exact = Ranking::match("notes", "notes");
    const auto prefix = Ranking::match("notes-2026.txt", "notes");
    const auto word = Ranking::match("my-notes.txt", "notes");
    ASSERT_TRUE(exact && prefix && word);
    // A band is a base for the kind plus 100 times the quality: 5000 + 100 for exact, 4000 +
    // 35.714 for this prefix, 3000 + 30.303 for this word start, 1000 + 60 for the subsequence
    // below.
    EXPECT_DOUBLE_EQ(exact->band(), 5100);
    EXPECT_NEAR(prefix->band(), 4035.714, 1e-3);
    EXPECT_NEAR(word->band(), 3030.303, 1e-3);
    // Quality adds at most 100, so even a very close prefix stays well below an exact match. The
    // margin of 300 leaves room for a boost on top.
    EXPECT_GT(exact->band(), prefix->band() + 300);
    EXPECT_GT(prefix->band(), word->band() + 300);
    // Tiers run against the bands: the best kind has the lowest number.
    EXPECT_EQ(exact->tier(), 0);
    EXPECT_EQ(Ranking::match("readme.md", "rmd")->tier(), 4);
    EXPECT_DOUBLE_EQ(Ranking::match("readme.md", "rmd")->band(), 1060);
}

} // namespace
