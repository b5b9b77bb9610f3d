/*
 * Pins down a glob matcher that ignores case and diacritics and has to cover the whole text, with
 * * for any run and ? for one character. Hand-picked rows fix the single rules, and a second test
 * holds the UTF-16 and UTF-8 folding routes to one result, since text can also reach the matcher
 * already folded. Random short cases are compared with a table-based matcher, and long near misses
 * check that matching comes to an end.
 */
#include "Platform/FileIndex/LikeMatcher.h"
#include "Platform/FileIndex/NameFolding.h"

#include <gtest/gtest.h>

namespace {

TEST(LikeMatcher, anchoredGlobIgnoringCaseAndMarks) {
    struct Row {
        const char* behaviour;
        QString pattern;
        QString text;
        bool matches;
    };
    // The emoji is two UTF-16 units in a QString, so a matcher that counted units instead of code
    // points would fail its row.
    const Row rows[] = {
        {"a plain pattern must equal the whole text", "vorlagen", "vorlagen", true},
        {"no implicit star at the end", "vorlagen", "vorlagen2", false},
        {"no implicit star at the start", "vorlagen", "briefvorlagen", false},
        {"a leading star takes any prefix", "*vorlagen", "Briefvorlagen", true},
        {"a star may take nothing", "*vorlagen", "Vorlagen", true},
        {"stars on both sides find a word inside", "*rechnung*", "2024-Rechnung-final.pdf", true},
        {"a question mark takes exactly one character", "bild?.png", "bild7.png", true},
        {"a question mark does not take none", "bild?.png", "bild.png", false},
        {"a question mark takes an umlaut as one", "b?ro", "B\u00fcro", true},
        {"a question mark takes an emoji as one", "a?b", QStringLiteral("a\U0001F600b"), true},
        {"diacritics are ignored on the text side", "*vorlagen", QStringLiteral("Vorl\u00e4gen"), true},
        {"diacritics are ignored on the pattern side", QStringLiteral("caf\u00e9*"), "Cafeteria", true},
        {"decomposed and composed forms meet", QStringLiteral("cafe\u0301"), QStringLiteral("CAF\u00c9"),
         true},
        {"a spacing combining mark is dropped like any mark", QStringLiteral("\u0915"),
         QStringLiteral("\u0915\u093e"), true},
        {"case is ignored beyond ASCII", QStringLiteral("\u00e4rger"), QStringLiteral("\u00c4RGER"), true},
        {"other characters stand for themselves", "a.b", "axb", false},
        {"brackets are no character class", "[ab]", "a", false},
        {"brackets match themselves", "[ab]", "[AB]", true},
        {"the last star backtracks", "*a*b", "aaxbab", true},
        {"a trailing literal must end the text", "*a*b", "aaxbabc", false},
        {"an empty pattern matches only empty text", "", "", true},
        {"an empty pattern rejects text", "", "x", false},
        {"a lone star matches empty text", "*", "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(LikeMatcher(r.pattern).matches(r.text), r.matches);
    }
}

TEST(LikeMatcher, foldingIsTheSameOnBothPaths) {
    EXPECT_EQ(NameFolding::fold(u"Br\u00fcCKE"), QStringLiteral("brucke"));
    EXPECT_EQ(NameFolding::fold(u"ABC-def"), QStringLiteral("abc-def"));
    const std::string folded = NameFolding::foldUtf8("Stra\u00dfe-\u00c9T\u00c9");
    // The expected value comes from the other route instead of a literal, so this checks
    // agreement, whatever the sharp s folds to.
    EXPECT_EQ(folded, NameFolding::fold(u"Stra\u00dfe-\u00c9T\u00c9").toStdString());
    EXPECT_TRUE(LikeMatcher(QStringLiteral("*ete")).matchesFolded(folded));
    // The wildcards leave the runs "rach" (4), "nungen" (6) and "24" (2); the longest wins,
    // wherever it stands in the pattern.
    EXPECT_EQ(LikeMatcher(QStringLiteral("*R\u00c4ch?NUNGEN*24")).requiredText(), "nungen")
        << "the longest literal run, folded";
}

// The single-star backtracking is easy to get subtly wrong; compare it with the textbook table on many
// small random cases over a tiny alphabet, where stars and question marks interact most.
TEST(LikeMatcher, agreesWithATableMatcherOnRandomCases) {
    // m[i][j] tells whether the first i pattern characters match the first j text characters. A
    // star either takes nothing (the row above) or one character more (the cell to the left).
    // Nothing is folded, which is enough for texts of a and b.
    const auto reference = [](const QString& p, const QString& t) {
        std::vector<std::vector<bool>> m(p.size() + 1, std::vector<bool>(t.size() + 1, false));
        m[0][0] = true;
        for (qsizetype i = 1; i <= p.size(); ++i) {
            for (qsizetype j = 0; j <= t.size(); ++j) {
                if (p[i - 1] == u'*')
                    m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
                else
                    m[i][j] = j > 0 && m[i - 1][j - 1] && (p[i - 1] == u'?' || p[i - 1] == t[j - 1]);
            }
        }
        // Indexing a vector<bool> yields a proxy into m; without the conversion the lambda would
        // return that proxy after m is gone.
        return bool(m[p.size()][t.size()]);
    };
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        // A fixed seed makes a failure repeatable. Unsigned overflow wraps by design, and the
        // upper bits are used because the low bits of such a generator repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 5000; ++round) {
        QString pattern, text;
        // Patterns have 0 to 6 characters and texts 0 to 8, so empty ones take part. The length is
        // drawn once, in the loop's first clause.
        for (std::uint32_t i = 0, n = next(7); i < n; ++i)
            pattern += QChar(u"ab*?"[next(4)]);
        for (std::uint32_t i = 0, n = next(9); i < n; ++i)
            text += QChar(u"ab"[next(2)]);
        ASSERT_EQ(LikeMatcher(pattern).matches(text), reference(pattern, text))
            << pattern.toStdString() << " / " << text.toStdString();
    }
}

// Star patterns against a long name that nearly matches are where naive backtracking explodes
// (exponential in the number of stars). This must simply finish; its speed is measured in bench/.
TEST(LikeMatcher, pathologicalPatternsFinish) {
    const QString name(20000, QLatin1Char('a'));
    QString pattern;
    for (int i = 0; i < 40; ++i)
        pattern += QStringLiteral("a*");
    // The b at the end fails against a name of nothing but a, after the stars before it have had
    // every chance to stretch.
    pattern += QLatin1Char('b');
    EXPECT_FALSE(LikeMatcher(pattern).matches(name));
    EXPECT_TRUE(LikeMatcher(pattern).matches(name + QLatin1Char('b')));
    EXPECT_FALSE(LikeMatcher(QStringLiteral("*?*?*?*?*?*?*?*?*?*?b")).matches(name));
}

} // namespace
