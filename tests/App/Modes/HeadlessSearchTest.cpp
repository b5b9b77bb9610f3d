/*
 * Checks the text a command-line search prints: a header from run(), then for a result list a
 * timing line, an optional line of facet counts, up to ten rows and a closing empty line. Some
 * tests pass lists straight to engineDidUpdate() to fix the selection and the stale flag; others
 * go through run() with canned sources and also check the exit status. Expected rows are spelled
 * out to the blank, so a changed column width shows up here.
 */
#include "App/Modes/HeadlessSearch.h"
#include "Platform/Console.h"
#include "support/AnsweringSource.h"

#include <gtest/gtest.h>

namespace {

using F = Facet;

// Collects what the command line prints, one entry per printed value.
class Printed {
public:
    Printed() {
        Console::setCapture([this](const QString& value) { values_ << value; });
    }
    ~Printed() { Console::setCapture(nullptr); }
    // One printed value may hold several lines, so the values are joined and split again. With
    // nothing printed this still returns one empty string, so a test for silence has to look at
    // values() instead.
    QStringList lines() const { return values_.join(QLatin1Char('\n')).split(QLatin1Char('\n')); }
    const QStringList& values() const { return values_; }

private:
    QStringList values_;
};

const QString rule72(72, QLatin1Char('-'));

// The hits stand in falling score order, and their facets add up to the expected chips: 5
// documents, 2 images and 2 + 2 others, of which 9 are from this week and 2 are older. The hit
// scored -5 is the eleventh, one more than the rows shown, and gives the "1 weitere" line.
QList<SearchHit> elevenFiles() {
    const QList<F> doc{F::content(F::Content::document), F::location(F::Location::elsewhere),
                       F::age(F::Age::week)};
    const QList<F> image{F::content(F::Content::image), F::location(F::Location::elsewhere),
                         F::age(F::Age::week)};
    const QList<F> other{F::content(F::Content::other), F::location(F::Location::elsewhere),
                         F::age(F::Age::week)};
    const QList<F> old{F::content(F::Content::other), F::location(F::Location::elsewhere),
                       F::age(F::Age::older)};
    return {
        makeHit("/d/bericht.pdf", "bericht.pdf", 4321.4, "files", "~/d", doc),
        makeHit("/d/Übersicht.pdf", "Übersicht.pdf", 4100, "files", "~/d", doc),
        // A combining accent and an emoji are one character each: the columns stay aligned.
        makeHit("/d/cafe\u0301.pdf", "Cafe\u0301 🧾.pdf", 3999.6, "files", "~/d", doc),
        makeHit("/d/a.pdf", "a.pdf", 3000, "files", "~/d", doc),
        makeHit("/d/b.pdf", "b.pdf", 2000, "files", "~/d", doc),
        makeHit("/d/c.png", "c.png", 1000, "files", "~/d", image),
        makeHit("/d/d.png", "d.png", 900, "files", "~/d", image),
        makeHit("/d/e.txt", "e.txt", 800, "files", "~/d", other),
        makeHit("/d/f.txt", "f.txt", 700, "files", "~/d", other),
        // Longer than the column: cut to it, the score stays in its place.
        makeHit("/d/g", "Ein sehr langer Dateiname, länger als die Spalte.txt", 600, "files", "~/d", old),
        makeHit("/d/h", "h", -5, "files", "~/d", old),
    };
}

TEST(HeadlessSearchTest, PrintsTimingFacetsTenRowsWithTheHintAndTheRest) {
    auto clock = std::make_shared<ManualClock>();
    const auto search = HeadlessSearch::make(answeringSetup({}, clock));
    // Moving the clock by hand makes the time exact: 0.01234 s is 12.34 ms and prints as 12.3.
    clock->advance(0.01234);
    Printed printed;
    search->engineDidUpdate(elevenFiles(), QStringLiteral("/d/Übersicht.pdf"), false);
    // Scores are rounded to whole numbers, 4321.4 to 4321 and 3999.6 to 4000. The selected id puts
    // the arrow on row 2. All eleven hits share the location elsewhere, yet no chip is expected
    // for it.
    EXPECT_EQ(printed.lines(),
              QStringList({
                  "[  12.3 ms] 11 Treffer",
                  "   Leiste:  Alle 11 | Dokumente 5 | Bilder 2 | Sonstige 4 | Diese Woche 9 | Älter 2",
                  "     1. bericht.pdf                          4321  ~/d",
                  "  ▸  2. Übersicht.pdf                        4100  ~/d",
                  "     3. Cafe\u0301 🧾.pdf                           4000  ~/d",
                  "     4. a.pdf                                3000  ~/d",
                  "     5. b.pdf                                2000  ~/d",
                  "     6. c.png                                1000  ~/d",
                  "     7. d.png                                 900  ~/d",
                  "     8. e.txt                                 800  ~/d",
                  "     9. f.txt                                 700  ~/d",
                  "    10. Ein sehr langer Dateiname, länger…    600  ~/d",
                  "     … 1 weitere",
                  "",
              }));
}

TEST(HeadlessSearchTest, ExactlyTenHitsPrintTenRowsAndNoRest) {
    const auto search = HeadlessSearch::make(answeringSetup({}));
    QList<SearchHit> hits = elevenFiles();
    hits.removeLast();
    // Without facets the chip line drops out, which puts the tenth row at index 10 instead of 11.
    for (SearchHit& hit : hits)
        hit.facets.clear();
    Printed printed;
    search->engineDidUpdate(hits, std::nullopt, false);
    const QStringList lines = printed.lines();
    ASSERT_EQ(lines.size(), 12); // timing, ten rows, the empty line: no chips without facets
    EXPECT_EQ(lines.first(), "[   0.0 ms] 10 Treffer");
    EXPECT_EQ(lines.at(10), "    10. Ein sehr langer Dateiname, länger…    600  ~/d");
    EXPECT_EQ(lines.last(), "");
    EXPECT_FALSE(lines.join('\n').contains("weitere"));
    EXPECT_FALSE(lines.join('\n').contains("▸"));
}

TEST(HeadlessSearchTest, EveryTitleKeepsTheScoreInItsColumn) {
    struct Case {
        const char* behaviour;
        QString title;
        QString shown;
    };
    // The title column is 34 characters wide. A longer title keeps at most 33 and ends in an
    // ellipsis, so 10008 x become 33 x and the ellipsis. An escape takes six characters: after 30
    // a only three places are left before the ellipsis, so the whole escape goes, and the
    // remaining 31 characters are padded with three blanks.
    const QList<Case> cases{
        {"a name of ten thousand characters", QString(10008, QLatin1Char('x')),
         QString(33, QLatin1Char('x')) + "…"},
        {"direction marks are escaped, not printed", QStringLiteral("\u200Fabc\u200E.txt"),
         "\\u200fabc\\u200e.txt"},
        {"a long name is cut before an escape, never inside one",
         QString(30, QLatin1Char('a')) + QStringLiteral("\u202Etxt.exe"),
         QString(30, QLatin1Char('a')) + "…"},
        {"exactly the column", QString(34, QLatin1Char('y')), QString(34, QLatin1Char('y'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const auto search = HeadlessSearch::make(answeringSetup({}));
        Printed printed;
        search->engineDidUpdate({makeHit("/d/n", c.title, 600, "files", "~/d")}, std::nullopt, false);
        ASSERT_EQ(printed.lines().size(), 3);
        EXPECT_EQ(printed.lines().at(1), "     1. " + c.shown.leftJustified(34) + "    600  ~/d");
    }
}

TEST(HeadlessSearchTest, StaleAndEmptyListsPrintNothing) {
    const auto search = HeadlessSearch::make(answeringSetup({}));
    Printed printed;
    search->engineDidUpdate(elevenFiles(), std::nullopt, true);
    // An empty list stays silent even when it is current: there is no timing line with zero hits.
    search->engineDidUpdate({}, std::nullopt, false);
    search->engineDidUpdate({}, std::nullopt, true);
    EXPECT_TRUE(printed.values().isEmpty());
}

TEST(HeadlessSearchTest, SearchesTheWholeTextInTheForcedModeAndPrintsWhatArrives) {
    struct Case {
        const char* behaviour;
        QString text;
        QueryMode mode;
        QString header;
        QPair<QString, QueryMode> asked;
    };
    const QList<Case> cases{
        {"a typed prefix stays part of the text in the general mode",
         "f Bericht",
         QueryMode::auto_,
         "Suche: \"f Bericht\" [Modus: Alle]",
         {"f Bericht", QueryMode::auto_}},
        {"the mode from --mode is used as given",
         "Bericht",
         QueryMode::files,
         "Suche: \"Bericht\" [Modus: Dateien]",
         {"Bericht", QueryMode::files}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        auto files = std::make_shared<AnsweringSource>("files", [](const QString& text, QueryMode) {
            return QList<SearchHit>{makeHit("/h/" + text, "Treffer für " + text, 100, "files", "~")};
        });
        const auto search = HeadlessSearch::make(answeringSetup({files}));
        Printed printed;
        EXPECT_EQ(search->run(c.text, c.mode), 0);
        using Asked = QList<QPair<QString, QueryMode>>;
        // Exactly one question may have reached the source, with prefix and capitals intact.
        EXPECT_EQ(files->asked(), Asked{c.asked});
        // The title is built from the text handed to the answer function, which is expected in
        // lower case although asked() reports it as typed: "f Bericht" gives "Treffer für f
        // bericht".
        const QString lowered = c.text.toLower();
        EXPECT_EQ(
            printed.lines(),
            QStringList({c.header, rule72, "[   0.0 ms] 1 Treffer",
                         "     1. " + ("Treffer für " + lowered).leftJustified(34) + "    100  ~", ""}));
    }
}

TEST(HeadlessSearchTest, NothingFoundPrintsTheHeaderOnlyAndSucceeds) {
    auto silent = std::make_shared<AnsweringSource>(
        "apps", [](const QString&, QueryMode) { return QList<SearchHit>{}; });
    const auto search = HeadlessSearch::make(answeringSetup({silent}));
    Printed printed;
    EXPECT_EQ(search->run("nichts", QueryMode::auto_), 0);
    // The header and its rule do not depend on any hit, and the empty answer adds no timing line
    // below them.
    EXPECT_EQ(printed.lines(), QStringList({"Suche: \"nichts\" [Modus: Alle]", rule72}));
}

} // namespace
