/*
 * Checks how a typed search text is split into words, extension filters, day tokens, folder
 * patterns and a date range, and what is then built from these parts. Each test feeds a table of
 * texts to a fresh QueryTerms and compares one outcome: the parts themselves, the predicate text,
 * the score of a file name or the German explanation. The fixture supplies a time zone and a fixed
 * present, because date ends and relative dates depend on them. The rows are independent of one
 * another, so their order in a table carries no meaning.
 */
#include "Core/Search/QueryTerms.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

namespace {

class QueryTermsTest : public ::testing::Test {
protected:
    // Declared ahead of now, so it is in force before a date is computed. The expected values need
    // local time to be +01:00 in January and +02:00 in August.
    ScopedTimeZone zone_;
    // Fixes the present so that relative tokens have one right answer: >1j counted back from 20
    // May 2026 ends at 20.05.2025 in the explanations.
    const QDateTime now = QDateTime::fromString("2026-05-20T09:30:00+02:00", Qt::ISODate);
};

TEST_F(QueryTermsTest, tokenising) {
    struct Row {
        const char* behaviour;
        QString text;
        QStringList words;
        QStringList extensions;
        QStringList dayTokens;
        QList<QStringList> patterns;
        bool hasDates;
    };
    // Position decides for a bare extension: in "versamm pdf 2026" pdf follows a first word and
    // filters, while pdf alone is searched as a word. A leading dot lifts that rule, but only for
    // known extensions. Tokens that fail as a date or an extension, such as >3x and .foo, fall
    // back to words instead of vanishing.
    const Row rows[] = {
        {"a known extension after the first word filters",
         "versamm pdf 2026",
         {"versamm", "2026"},
         {"pdf"},
         {},
         {},
         false},
        {"a known extension as the first word is a word", "pdf", {"pdf"}, {}, {}, {}, false},
        {"a dotted known extension filters anywhere", ".pdf", {}, {"pdf"}, {}, {}, false},
        {"tokens are lowercased", "Rechnung .PDF", {"rechnung"}, {"pdf"}, {}, {}, false},
        {"a dotted unknown extension is a word", "bild .foo", {"bild", ".foo"}, {}, {}, {}, false},
        {"an unknown extension is a word", "bild foo", {"bild", "foo"}, {}, {}, {}, false},
        {"a range is a date filter", "rechnung pdf 2024..2025-08", {"rechnung"}, {"pdf"}, {}, {}, true},
        {"a bare day is a day token, not a date filter", "2017-03-16", {}, {}, {"2017-03-16"}, {}, false},
        {"a one-day range is a date filter", "2017-03-16..2017-03-16", {}, {}, {}, {}, true},
        {"a folder pattern", "vertrag vorlagen/", {"vertrag"}, {}, {}, {{"vorlagen"}}, false},
        {"without a slash a folder name is a word",
         "vertrag vorlagen",
         {"vertrag", "vorlagen"},
         {},
         {},
         {},
         false},
        {"blanks at the ends and doubled blanks change nothing",
         "  vertrag   pdf  ",
         {"vertrag"},
         {"pdf"},
         {},
         {},
         false},
        {"a tab inside a token stays in it", "a\tb c", {"a\tb", "c"}, {}, {}, {}, false},
        {"duplicates are kept", "a a .md .md", {"a", "a"}, {"md", "md"}, {}, {}, false},
        {"a relative date", "rechnung >1j", {"rechnung"}, {}, {}, {}, true},
        {"a broken date token is a word", ">3x", {">3x"}, {}, {}, {}, false},
        {"a year alone is a word", "2024", {"2024"}, {}, {}, {}, false},
        {"a pattern comes first even when it looks like a date",
         "2024..2025/",
         {},
         {},
         {},
         {{"2024..2025"}},
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        const QueryTerms terms(r.text, now);
        EXPECT_EQ(terms.words, r.words);
        EXPECT_EQ(terms.extensions, r.extensions);
        EXPECT_EQ(terms.dayTokens, r.dayTokens);
        EXPECT_EQ(terms.paths.patterns, r.patterns);
        // Tells only whether a range exists; its bounds are checked once, after the loop.
        EXPECT_EQ(!terms.dates.isEmpty(), r.hasDates);
    }
    // A start given as a year opens at its first second, and an end given as a month closes at its
    // last: 1 January 2024, 00:00:00, to 31 August 2025, 23:59:59. The two offsets differ because
    // summer time applies at the end.
    const QueryTerms range("rechnung pdf 2024..2025-08", now);
    EXPECT_EQ(range.dates.from, QDateTime::fromString("2024-01-01T00:00:00+01:00", Qt::ISODate));
    EXPECT_EQ(range.dates.to, QDateTime::fromString("2025-08-31T23:59:59+02:00", Qt::ISODate));
    // Pins the size of the set, since an entry turns a bare token after the first word from a
    // search word into a filter. Adding or removing an extension has to change this count too.
    EXPECT_EQ(QueryTerms::knownExtensions().size(), 55);
}

TEST_F(QueryTermsTest, predicates) {
    struct Row {
        const char* behaviour;
        QString text;
        bool searchingContent;
        const char* expected; // nullptr: no predicate
    };
    // The dates are seconds since the NSDate reference, 1 January 2001 UTC: 725756400 is midnight
    // on 1 January 2024 at +01:00, and the day token spans 511397999 - 511311600 = 86399 seconds,
    // both ends included. The OR of several extensions gets parentheses only next to other
    // clauses. Name words carry a star on both sides, content words just one behind, so those
    // match from the start.
    const Row rows[] = {
        {"each word a name clause", "a b", false,
         R"(kMDItemFSName LIKE[cd] "*a*" AND kMDItemFSName LIKE[cd] "*b*")"},
        {"a lone known extension is a word", "pdf", false, R"(kMDItemFSName LIKE[cd] "*pdf*")"},
        {"extensions join by OR", ".pdf .txt", false,
         R"(kMDItemFSName LIKE[cd] "*.pdf" OR kMDItemFSName LIKE[cd] "*.txt")"},
        {"a single extension stands alone", "rechnung pdf", false,
         R"(kMDItemFSName LIKE[cd] "*rechnung*" AND kMDItemFSName LIKE[cd] "*.pdf")"},
        {"words against the content", "vertrag miete", true,
         R"(kMDItemTextContent LIKE[cd] "vertrag*" AND kMDItemTextContent LIKE[cd] "miete*")"},
        {"words, extensions, dates in that order", "2024.. rechnung .md .txt", false,
         R"(kMDItemFSName LIKE[cd] "*rechnung*" AND (kMDItemFSName LIKE[cd] "*.md" OR kMDItemFSName LIKE[cd] "*.txt") AND kMDItemContentModificationDate >= CAST(725756400.000000, "NSDate"))"},
        {"a day token: in the name or modified that day", "2017-03-16", false,
         R"(kMDItemFSName LIKE[cd] "*2017-03-16*" OR (kMDItemContentModificationDate >= CAST(511311600.000000, "NSDate") AND kMDItemContentModificationDate <= CAST(511397999.000000, "NSDate")))"},
        {"a quote in a word is escaped, never closes the text", R"(a"b)", false,
         R"(kMDItemFSName LIKE[cd] "*a\"b*")"},
        {"only folder patterns give no predicate", "vorlagen/ kunden/", false, nullptr},
        {"nothing gives no predicate", "   ", false, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        const auto predicate = QueryTerms(r.text, now).predicate(r.searchingContent);
        // Folder patterns and blanks yield no clause, so the empty optional is the wanted result
        // and there is no text to compare.
        if (!r.expected) {
            EXPECT_FALSE(predicate.has_value());
            continue;
        }
        ASSERT_TRUE(predicate.has_value());
        // Compares the whole text, so clause order, parentheses and escaping all count.
        EXPECT_EQ(predicate->formatText(), QString::fromUtf8(r.expected));
    }
}

TEST_F(QueryTermsTest, scores) {
    // A prefix match starts at 4000 and gains up to 100 by the share of the name it covers: 8 of
    // 17 characters give about 4047.06.
    const double prefixRechnung = 4000 + 100 * 8.0 / 17; // "rechnung" in "rechnung 2024.pdf"
    // "brief" at character 7 of the 16 characters of "müller brief.txt", after a blank.
    const double briefAfterMueller = 3000 + 100 * (1 / (7 * 0.125 + 1)) * 5.0 / 16;
    struct Row {
        const char* behaviour;
        QString text;
        QString name;
        std::optional<double> score;
    };
    // A further word adds 20 / (position / 10 + 1): "2024" at character 9 adds about 10.53, a word
    // at the very start the full 20. A further word that is not in the name voids the score, but
    // such a day token merely adds nothing. With nothing to match the score is a flat 2050, also
    // when the only day token is not in the name.
    const Row rows[] = {
        {"a further word adds by its position", "rechnung 2024", "rechnung 2024.pdf",
         prefixRechnung + 20 / (9 / 10.0 + 1)},
        {"a missing further word gives no score", "rechnung 2025", "rechnung 2024.pdf", std::nullopt},
        {"a first word that does not match gives no score", "angebot", "rechnung 2024.pdf", std::nullopt},
        {"no words and no day token", ".pdf", "irgendwas.pdf", 2050.0},
        {"no words at all", "", "irgendwas.pdf", 2050.0},
        {"no words: the first day token is matched", "2017-03-16", "2017-03-16 protokoll.txt",
         4000 + 100 * 10.0 / 24},
        {"no words: a day token not in the name", "2017-03-16", "protokoll.txt", 2050.0},
        {"a day token in the name adds", "protokoll 2017-03-16", "protokoll 2017-03-16.txt",
         4000 + 100 * 9.0 / 24 + 20 / (10 / 10.0 + 1)},
        {"a day token not in the name adds nothing", "protokoll 2017-03-16", "protokoll.txt",
         4000 + 100 * 9.0 / 13},
        {"positions count characters", QStringLiteral("b\u00fcro 2024"), QStringLiteral("b\u00fcro-2024"),
         4000 + 100 * 4.0 / 9 + 20 / (5 / 10.0 + 1)},
        // Names that came from other systems are often decomposed; further words compare as the first does.
        {"a composed further word finds a decomposed name", QStringLiteral("brief m\u00fcller"),
         QStringLiteral("mu\u0308ller brief.txt"), briefAfterMueller + 20},
        {"a decomposed further word finds a composed name", QStringLiteral("brief mu\u0308ller"),
         QStringLiteral("m\u00fcller brief.txt"), briefAfterMueller + 20},
        {"a decomposed further word counts its position in characters", QStringLiteral("txt bri"),
         QStringLiteral("mu\u0308ller brief.txt"), 3000 + 100 * (1 / (13 * 0.125 + 1)) * 3.0 / 16 + 20 / 1.7},
        {"a plain letter is not its accented form", QStringLiteral("brief mu"),
         QStringLiteral("mu\u0308ller brief.txt"), std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        const auto score = QueryTerms(r.text, now).score(r.name);
        // Has to stop the test on a mismatch, because the comparison below reads both optionals
        // once score is set.
        ASSERT_EQ(score.has_value(), r.score.has_value());
        if (score) {
            EXPECT_NEAR(*score, *r.score, 1e-9);
        }
    }
}

TEST_F(QueryTermsTest, explanations) {
    struct Row {
        const char* behaviour;
        QString text;
        QString expected;
    };
    // A range open at the start reads "bis" plus its last day, one with both ends names both days.
    // A day token keeps its typed spelling, since it may stand in a name just like that.
    const Row rows[] = {
        {"all parts in order", "rechnung pdf >1j 2017-03-16",
         "rechnung, nur pdf, bis 20.05.2025, 2017-03-16 im Namen oder geändert"},
        {"words and a folder", "vertrag vorlagen/", "vertrag, in vorlagen/"},
        {"words join with plus, extensions with slash", "a b .md .txt", "a + b, nur md/txt"},
        {"a range", "2024..2025-08", "01.01.2024 bis 31.08.2025"},
        {"nothing", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(QueryTerms(r.text, now).explanation(), r.expected);
    }
}

} // namespace
