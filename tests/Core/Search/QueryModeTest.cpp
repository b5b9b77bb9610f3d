/*
 * Checks how typed text is split into a search mode and a query, and the text and number helpers
 * next to it. QueryModes::parse looks for a prefix in the untouched input and only then trims the
 * rest, which explains most of its edge cases. The Text tests fix what counts as one character,
 * which blanks are trimmed and how strings are ordered. The last test pins the strict form
 * DecimalParser accepts.
 */
#include "Core/Search/QueryMode.h"
#include "Core/DecimalParser.h"
#include "Core/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(QueryModeParse, splitsThePrefixOff) {
    struct Row {
        const char* name;
        QString typed;
        QueryMode mode;
        QString text;
    };
    // A prefix is one known letter in either case followed directly by an ordinary space, or a "="
    // with nothing required after it. Because the test comes before trimming, " f x" stays general
    // although it ends up as "f x", and "w" with a tab loses the tab without choosing a mode.
    // Trimming takes tabs and no-break spaces but leaves line breaks.
    const Row rows[] = {
        {"empty text is the general mode", "", QueryMode::auto_, ""},
        {"a lone = is the calculator with nothing", "=", QueryMode::calculator, ""},
        {"= needs no blank", "=2+2", QueryMode::calculator, "2+2"},
        {"blanks after = are trimmed", "= 2+2", QueryMode::calculator, "2+2"},
        {"a prefix letter and a blank choose the mode", "d bericht 2024", QueryMode::documents,
         "bericht 2024"},
        {"an unknown letter stays general", "x bericht", QueryMode::auto_, "x bericht"},
        {"a prefix with nothing after it gives empty text", "v ", QueryMode::clipboard, ""},
        {"extra blanks around the query are trimmed", "i  vertrag ", QueryMode::fullText, "vertrag"},
        {"two letters are no prefix", "ab c", QueryMode::auto_, "ab c"},
        {"an uppercase prefix counts", "F rechnung", QueryMode::files, "rechnung"},
        {"a letter alone stays general", "f", QueryMode::auto_, "f"},
        {"a letter glued to the word stays general", "frechnung", QueryMode::auto_, "frechnung"},
        {"a leading blank defeats the prefix", " f x", QueryMode::auto_, "f x"},
        {"a tab does not separate the prefix", "f\tx", QueryMode::auto_, "f\tx"},
        {"a trailing line break is kept", "f x\n", QueryMode::files, "x\n"},
        {"a tab after the letter is trimmed, no mode", "w\t", QueryMode::auto_, "w"},
        {"a non-prefix letter with a mark stays general", "é x", QueryMode::auto_, "é x"},
        {"a leading no-break space is trimmed but defeats the prefix", "\u00a0f x", QueryMode::auto_, "f x"},
    };
    for (const Row& r : rows) {
        const auto parsed = QueryModes::parse(r.typed);
        EXPECT_EQ(parsed.mode, r.mode) << r.name;
        EXPECT_EQ(parsed.text, r.text) << r.name;
    }
}

TEST(QueryModeTexts, labelsPlaceholdersAndMenuTitles) {
    EXPECT_EQ(QueryModes::menuTitle(QueryMode::files), QStringLiteral("Dateien (oder „f “ tippen)"));
    EXPECT_EQ(QueryModes::menuTitle(QueryMode::wach), QStringLiteral("Wach halten (oder „w “ tippen)"));
    EXPECT_EQ(QueryModes::menuTitle(QueryMode::calculator), QStringLiteral("Rechnen (oder „=2+2“ tippen)"));
    EXPECT_EQ(QueryModes::fieldPlaceholder(QueryMode::apps), QStringLiteral("Programme durchsuchen …"));
    EXPECT_EQ(QueryModes::fieldPlaceholder(QueryMode::auto_), QStringLiteral("Alle durchsuchen …"));
    EXPECT_EQ(QueryModes::fieldPlaceholder(QueryMode::fullText), QStringLiteral("In Dateiinhalten suchen …"));
    EXPECT_EQ(QueryModes::selectableModes().size(), 10);
    // The general mode is what parse falls back to, so it is not offered for selection.
    EXPECT_FALSE(QueryModes::selectableModes().contains(QueryMode::auto_));
    // Every mode must survive the way to its raw value and back. The reverse lookup is
    // case-sensitive, unlike the typed prefix letters.
    for (QueryMode m : QueryModes::allCases())
        EXPECT_EQ(QueryModes::fromRawValue(QueryModes::rawValue(m)), m);
    EXPECT_EQ(QueryModes::fromRawValue(QStringLiteral("Files")), std::nullopt);
}

TEST(QueryModeTexts, contentTypeClauses) {
    // Applications have no content type clause, so callers must handle an empty optional. The
    // general mode shares the clause of the files mode.
    EXPECT_FALSE(QueryModes::contentTypePredicate(QueryMode::apps));
    EXPECT_EQ(QueryModes::contentTypePredicate(QueryMode::auto_),
              QueryModes::contentTypePredicate(QueryMode::files));
    EXPECT_EQ(QueryModes::contentTypePredicate(QueryMode::fullText)->formatText(),
              QStringLiteral("kMDItemContentTypeTree == \"public.content\""));
    EXPECT_EQ(
        QueryModes::contentTypePredicate(QueryMode::documents)->formatText(),
        QStringLiteral("kMDItemContentTypeTree == \"public.composite-content\" OR kMDItemContentTypeTree == "
                       "\"public.text\" OR kMDItemContentTypeTree == \"public.spreadsheet\" OR "
                       "kMDItemContentTypeTree == \"public.presentation\""));
}

TEST(Text, charactersAreGraphemeClusters) {
    // Three emoji held together by two joiners take 8 UTF-16 units but count as one character. In
    // the text below, e and its combining accent are one as well, so 13 units make 5 characters.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString text = QStringLiteral("ab") + family + QStringLiteral("e\u0301x");
    EXPECT_EQ(Text::characterCount(text), 5);
    EXPECT_EQ(Text::characterPrefix(text, 3), QStringLiteral("ab") + family);
    // The ellipsis comes on top of the limit: a cut to 3 returns 4 characters. A text that just
    // fits is returned unchanged.
    EXPECT_EQ(Text::cut(text, 3), QStringLiteral("ab") + family + QStringLiteral("…"));
    EXPECT_EQ(Text::cut(text, 5), text);
    // The position is counted in characters too; the UTF-16 index of x would be 12.
    EXPECT_EQ(Text::firstOccurrence(text, QStringLiteral("x")), 4);
    EXPECT_EQ(Text::firstOccurrence(text, QStringLiteral("q")), std::nullopt);
    EXPECT_EQ(Text::characterCount(QStringLiteral("a\r\nb")), 3);
}

TEST(Text, trimKeepsLineBreaksAndOrderIsByCodePoint) {
    // Trimming from the end stops at the line break, so the blanks after it go and the break
    // itself stays.
    EXPECT_EQ(Text::trimBlanks(QStringLiteral(" \t\u3000x y\n \t")), QStringLiteral("x y\n"));
    EXPECT_EQ(Text::trimBlanks(QStringLiteral("\nx")), QStringLiteral("\nx"));
    // U+1F600 lies beyond U+FFFD by code point, although its first UTF-16 unit is smaller.
    EXPECT_TRUE(Text::codePointLess(QStringLiteral("\uFFFD"), QStringLiteral("😀")));
    EXPECT_TRUE(Text::codePointLess(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_EQ(Text::compareCodePoints(QStringLiteral("x"), QStringLiteral("x")), 0);
    struct Row {
        const char* name;
        QString smaller;
        QString larger;
    };
    // Half a surrogate pair is no valid character for a string literal, so both halves are built
    // from their code units.
    const QString lead(QChar(0xD83D));
    const QString trail(QChar(0xDE00));
    const Row rows[] = {
        {"a pair after a long common beginning sorts beyond U+E000", "/home/x/Dokumente/\uE000",
         "/home/x/Dokumente/😀"},
        {"pairs with the same lead compare by their trail", "/a/😀", "/a/😁"},
        {"a lone lead surrogate is the code point D83D", lead + "x", QStringLiteral("\uE000")},
        {"a lone trail surrogate is the code point DE00", trail, QStringLiteral("\uE000")},
        {"a lone lead sorts before the same lead in a pair", lead + "x", QStringLiteral("😀")},
        {"a shorter text that is a beginning comes first", "/home/x/abcdefgh", "/home/x/abcdefghi"},
    };
    // Each pair is compared in both directions, so a result that ignores the order of its
    // arguments cannot pass.
    for (const Row& r : rows) {
        EXPECT_LT(Text::compareCodePoints(r.smaller, r.larger), 0) << r.name;
        EXPECT_GT(Text::compareCodePoints(r.larger, r.smaller), 0) << r.name;
    }
}

TEST(DecimalParser, acceptsOnlySignAndDigitsInRange) {
    struct Row {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // The magnitude 9223372036854775808 is one more than INT64_MAX, so it is valid with a minus
    // and out of range without. Blanks, exponents, a lone sign and digits of other scripts, such
    // as the Arabic three, give nullopt and not a partly read number.
    const Row rows[] = {{"0", 0},
                        {"-12", -12},
                        {"+7", 7},
                        {"9223372036854775807", INT64_MAX},
                        {"-9223372036854775808", INT64_MIN},
                        {"9223372036854775808", std::nullopt},
                        {"", std::nullopt},
                        {"-", std::nullopt},
                        {" 5", std::nullopt},
                        {"5 ", std::nullopt},
                        {"1e3", std::nullopt},
                        {"٣", std::nullopt}};
    for (const Row& r : rows)
        EXPECT_EQ(DecimalParser::parseInt64(QString::fromUtf8(r.text)), r.value) << r.text;
}

} // namespace
