/*
 * Feeds hits into the launcher's list state and reads back rows, chips, selection and status text,
 * with no window or engine involved. Hits go in as a search report through takeReport or as a
 * plain listing through replace. The tests then narrow them with a facet, move the selection or
 * ask for texts. Several tests share one six-hit fixture whose facets overlap, so filtered rows,
 * counts and row numbers differ from each other. Within a test the calls build on one another: a
 * chip or a selection set earlier is what the next report keeps or drops.
 */
#include "UI/Launcher/LauncherListState.h"

#include "Core/Search/Provider.h"
#include "support/AnsweringSource.h"

#include <gtest/gtest.h>

// The list state alone: no widget, no engine, no application object.

namespace {

// Three facets are kinds of content and one is a place. One hit can carry both sorts, as d2 does
// below.
const Facet document = Facet::content(Facet::Content::document);
const Facet image = Facet::content(Facet::Content::image);
const Facet code = Facet::content(Facet::Content::code);
const Facet downloads = Facet::location(Facet::Location::downloads);

// The id is passed twice, and the number and provider are the same for each hit, so only id and
// facets tell hits apart.
SearchHit hit(const QString& id, QList<Facet> facets = {}) {
    return makeHit(id, id, 1, ProviderID::files, QString(), std::move(facets));
}

// Three documents (one of them in Downloads), two images, one piece of code.
QList<SearchHit> mixed() {
    // The order is relied on further down: d1 is row 0, i1 1, d2 2, c1 3, i2 4, d3 5. A hit
    // inserted here shifts the expected rows of the selection, move and lookup tests.
    return {hit(QStringLiteral("d1"), {document}), hit(QStringLiteral("i1"), {image}),
            hit(QStringLiteral("d2"), {document, downloads}), hit(QStringLiteral("c1"), {code}),
            hit(QStringLiteral("i2"), {image}), hit(QStringLiteral("d3"), {document})};
}

QStringList ids(const QList<SearchHit>& hits) {
    QStringList out;
    for (const SearchHit& h : hits)
        out << h.id;
    return out;
}

// Ids start at h0 on each call, so joining two of these lists gives duplicate ids unless the
// caller renames one part.
QList<SearchHit> many(int count, const QList<Facet>& facets) {
    QList<SearchHit> hits;
    for (int i = 0; i < count; ++i)
        hits << hit(QStringLiteral("h%1").arg(i), facets);
    return hits;
}

} // namespace

TEST(LauncherListState, chipsCountAllHitsAndFilterTheRows) {
    LauncherListState state;
    // The arguments are the hits, the id hinted for selection, the query, and whether the list is
    // frozen.
    state.takeReport(mixed(), std::nullopt, QStringLiteral("a"), false);
    // d2 counts as a document and as a download, so the counts add up to 7 for six hits.
    EXPECT_EQ(state.offeredFacets(), (QList<LauncherListState::OfferedFacet>{
                                         {document, 3}, {image, 2}, {code, 1}, {downloads, 1}}))
        << "in display order: kinds before places";

    struct Case {
        std::optional<Facet> facet;
        QStringList rows;
    };
    // The last case clears the facet after three filters, so all six rows must come back in their
    // reported order.
    const Case cases[] = {
        {document, {"d1", "d2", "d3"}},
        {image, {"i1", "i2"}},
        {downloads, {"d2"}},
        {std::nullopt, {"d1", "i1", "d2", "c1", "i2", "d3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facet ? c.facet->label().toStdString() : "Alle");
        state.selectFacet(c.facet);
        EXPECT_EQ(ids(state.results()), c.rows);
        EXPECT_EQ(state.allResults().size(), 6) << "the chip hides hits, it drops none";
        EXPECT_EQ(state.selectedID(), c.rows.first()) << "a chip selects its first row";
        EXPECT_EQ(state.offeredFacets().size(), 4) << "the counts are those of all hits, whatever chip is active";
    }

    // The next report keeps the chip while it is offered, and drops it, showing all, once it is not.
    state.selectFacet(image);
    // The first three hits are d1, i1 and d2. One image is left among them, so the image chip is
    // still offered and survives the change of query from "a" to "ab".
    state.takeReport(mixed().mid(0, 3), std::nullopt, QStringLiteral("ab"), false);
    EXPECT_EQ(state.activeFacet(), image);
    EXPECT_EQ(ids(state.results()), QStringList{"i1"});
    // No image is left here, so the active facet falls back to none. Both hits are documents and
    // only d2 is a download, which leaves downloads as the one facet that splits the list.
    state.takeReport({hit(QStringLiteral("d1"), {document}), hit(QStringLiteral("d2"), {document, downloads})},
                     std::nullopt, QStringLiteral("abc"), false);
    EXPECT_EQ(state.activeFacet(), std::nullopt);
    EXPECT_EQ(ids(state.results()), (QStringList{"d1", "d2"}));
    EXPECT_EQ(state.offeredFacets(), (QList<LauncherListState::OfferedFacet>{{downloads, 1}}))
        << "a kind all hits share narrows nothing";

    // A listing in place of the search's rows offers no chip, nor does a single hit.
    state.replace(mixed());
    // The same six hits gave four offers through takeReport, so it is the way in, not the facets,
    // that turns the chips off.
    EXPECT_TRUE(state.offeredFacets().isEmpty());
    EXPECT_TRUE(state.chips().isEmpty());
    EXPECT_EQ(ids(state.results()), ids(mixed()));
    state.takeReport({hit(QStringLiteral("d1"), {document})}, std::nullopt, QStringLiteral("abcd"), false);
    EXPECT_TRUE(state.chips().isEmpty());
}

TEST(LauncherListState, chipTextsAndTipsWithAndWithoutTheCap) {
    struct Case {
        const char* name;
        QList<SearchHit> hits;
        QList<LauncherListState::Chip> chips;
    };
    const QString capped = QStringLiteral("; die Suche ist bei 400 Treffern gedeckelt");
    // 300 documents and 100 images make exactly 400, the first total at which the counts turn into
    // lower bounds.
    QList<SearchHit> atCap = many(300, {document});
    atCap << many(100, {image});
    // The images came from a second call to many() and would repeat h0 to h99. Renaming from index
    // 300 on turns them into b300 to b399, so no id occurs twice.
    for (qsizetype i = 300; i < atCap.size(); ++i)
        atCap[i].id = QStringLiteral("b%1").arg(i);
    // Without its first document the list has 399 hits, 299 documents and 100 images.
    QList<SearchHit> belowCap = atCap.mid(1);
    const Case cases[] = {
        {"a few hits",
         mixed().mid(0, 2),
         {{"Alle 2", "Strg+1", true, std::nullopt},
          {"Dokumente 1", "Strg+2", false, document},
          {"Bilder 1", "Strg+3", false, image}}},
        {"one short of the cap: exact counts",
         belowCap,
         {{"Alle 399", "Strg+1", true, std::nullopt},
          {"Dokumente 299", "Strg+2", false, document},
          {"Bilder 100", "Strg+3", false, image}}},
        {"at the cap: lower bounds",
         atCap,
         {{"Alle 400+", "Strg+1 — mindestens 400" + capped, true, std::nullopt},
          {"Dokumente 300+", "Strg+2 — mindestens 300" + capped, false, document},
          {"Bilder 100+", "Strg+3 — mindestens 100" + capped, false, image}}},
    };
    for (const Case& c : cases) {
        // A new state for each case keeps a chip or selection from leaking into the next one.
        LauncherListState state;
        state.takeReport(c.hits, std::nullopt, QStringLiteral("x"), false);
        EXPECT_EQ(state.chips(), c.chips) << c.name;
    }

    LauncherListState state;
    state.takeReport(mixed(), std::nullopt, QStringLiteral("x"), false);
    state.selectFacet(code);
    const QList<LauncherListState::Chip> chips = state.chips();
    // The chip for all hits comes first, then document, image, code and downloads. Code is
    // therefore at index 3, while its shortcut says 4 because shortcuts count from 1.
    ASSERT_EQ(chips.size(), 5);
    EXPECT_FALSE(chips.at(0).active);
    EXPECT_EQ(chips.at(3), (LauncherListState::Chip{"Code 1", "Strg+4", true, code}))
        << "the active chip is marked and keeps its count of all hits";
}

TEST(LauncherListState, statusTextByItsPriorities) {
    // A fixed time keeps the expected texts independent of the day the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    struct Case {
        const char* name;
        LauncherListState::StatusFacts facts;
        QString expected;
    };
    // Sets the fields that the cases share. The other fields keep their defaults until a case
    // changes them through the helper below.
    const auto facts = [&](QString text, int count, bool stale = false) {
        LauncherListState::StatusFacts f;
        f.fieldText = std::move(text);
        f.count = count;
        f.stale = stale;
        f.now = now;
        return f;
    };
    // Takes the facts by value and returns them, so each case alters its own copy and fits on a
    // line of the table.
    const auto with = [](LauncherListState::StatusFacts f, auto change) {
        change(f);
        return f;
    };
    // Where several conditions hold at once, the case fixes which one wins: an empty field hides
    // both count and mode, and a running search hides the frozen note.
    const Case cases[] = {
        {"empty field", facts("", 4), "Strg+L zeigt, was hier geht"},
        {"a count", facts("rechnung", 12), "12"},
        {"a frozen list", with(facts("rechnung", 12), [](auto& f) { f.frozen = true; }), "12 — Liste steht"},
        {"still searching", with(facts("rechnung", 3, true), [](auto& f) { f.frozen = true; }), "sucht …"},
        {"nothing found", facts("rechnung", 0), "keine Treffer"},
        {"a mode before the count", with(facts("rechnung", 12), [](auto& f) { f.mode = QueryMode::files; }),
         "Dateien · 12"},
        {"a mode with an empty field", with(facts("", 12), [](auto& f) { f.mode = QueryMode::files; }),
         "Strg+L zeigt, was hier geht"},
        {"read access missing beats everything",
         with(facts("", 12, true),
              [](auto& f) {
                  // The empty field, the stale count and the incomplete index would each ask for a
                  // different text, so this one case settles the order against all three.
                  f.readAccessMissing = true;
                  f.indexIncomplete = true;
              }),
         "⚠︎ Lesezugriff fehlt — Treffer sind unvollstaendig"},
        {"index incomplete", with(facts("rechnung", 12), [](auto& f) { f.indexIncomplete = true; }),
         "⚠︎ Dateiindex unvollstaendig — Treffer fehlen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LauncherListState::statusText(c.facts), c.expected) << c.name;

    // Two terms are explained between the mode and the count.
    const QString explained =
        LauncherListState::statusText(with(facts("rechnung pdf", 2), [](auto& f) { f.mode = QueryMode::files; }));
    EXPECT_TRUE(explained.startsWith(QStringLiteral("Dateien · "))) << explained.toStdString();
    EXPECT_TRUE(explained.endsWith(QStringLiteral(" · 2"))) << explained.toStdString();
    // The wording of the explanation is left open. The text only has to be longer than mode and
    // count with nothing between them.
    EXPECT_GT(explained.size(), QStringLiteral("Dateien ·  · 2").size()) << explained.toStdString();
}

TEST(LauncherListState, selectionIsKeptOnlyInAFrozenListOfTheSameQuery) {
    struct Case {
        const char* name;
        QString nextQuery;
        bool frozen;
        // A hint counts only with a new query. With the same query in a list that is not frozen,
        // d3 is passed over for the first row.
        std::optional<QString> hint;
        // This is what takeReport returns: the row of the kept or hinted hit, or no value when the
        // selection fell back to the first row. The check of selectedRow puts 0 in its place for
        // that reason.
        std::optional<int> keptRow;
        QString selected;
    };
    // Before each case: "a" listed d1 i1 d2 c1 i2 d3 and the user selected c1 (row 3).
    const Case cases[] = {
        {"frozen, same query: the selection stays where it now stands", "a", true, std::nullopt, 2, "c1"},
        {"frozen: the selection beats the hint", "a", true, QStringLiteral("d3"), 2, "c1"},
        {"not frozen: the first row", "a", false, QStringLiteral("d3"), std::nullopt, "d1"},
        {"a new query forgets the selection and takes the hint", "ab", true, QStringLiteral("d3"), 4, "d3"},
        {"a new query without a hint: the first row", "ab", true, std::nullopt, std::nullopt, "d1"},
        {"a hint that is not listed: the first row", "ab", true, QStringLiteral("gone"), std::nullopt, "d1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherListState state;
        state.takeReport(mixed(), std::nullopt, QStringLiteral("a"), false);
        ASSERT_TRUE(state.selectRow(3));
        ASSERT_EQ(state.selectedID(), QStringLiteral("c1"));
        // Without i1, c1 moves from row 3 to 2 and d3 from row 5 to 4. A selection remembered by
        // row number instead of id would end on i2.
        QList<SearchHit> next = mixed();
        next.removeAt(1); // i1 went: the rows below it move up
        EXPECT_EQ(state.takeReport(next, c.hint, c.nextQuery, c.frozen), c.keptRow);
        EXPECT_EQ(state.selectedID(), c.selected);
        EXPECT_EQ(state.selectedRow(), c.keptRow.value_or(0));
        EXPECT_EQ(state.selectedHit()->id, c.selected);
    }

    LauncherListState state;
    // The hint names a hit that the empty report lacks, so it must not become the selected id.
    state.takeReport({}, QStringLiteral("d1"), QStringLiteral("a"), true);
    EXPECT_EQ(state.selectedID(), std::nullopt) << "nothing listed, nothing selected";
    EXPECT_EQ(state.selectedHit(), std::nullopt);
}

TEST(LauncherListState, movesStayInsideTheListAndRowsAreLookedUpById) {
    LauncherListState state;
    state.takeReport(mixed(), std::nullopt, QStringLiteral("a"), false);
    struct Case {
        int from;
        int delta;
        int to;
    };
    // Moves stop at the ends and do not wrap: from row 5 by -9 gives 0, from row 2 by 100 gives 5.
    for (const Case& c : {Case{0, 1, 1}, Case{0, -1, 0}, Case{4, 1, 5}, Case{5, 1, 5}, Case{5, -9, 0},
                          Case{2, 100, 5}, Case{3, -1, 2}}) {
        ASSERT_TRUE(state.selectRow(c.from));
        // The target row is only computed, not selected. That is why row 3, the start of the last
        // case, is still the selected one further down.
        EXPECT_EQ(state.rowAfterMove(c.delta), c.to) << c.from << " by " << c.delta;
    }

    EXPECT_FALSE(state.selectRow(6)) << "below the list";
    EXPECT_FALSE(state.selectRow(-1));
    EXPECT_EQ(state.selectedRow(), 3) << "a row outside the list leaves the selection alone";

    // The rows are looked up in the filtered list, and the first of two equal ids wins.
    QList<SearchHit> twice = mixed();
    // The second d1 lands at row 6, so a lookup that ran from the end would give 6 instead of 0.
    twice << hit(QStringLiteral("d1"), {document});
    state.takeReport(twice, std::nullopt, QStringLiteral("b"), false);
    EXPECT_EQ(state.rowOf(QStringLiteral("d1")), 0);
    EXPECT_EQ(state.rowOf(QStringLiteral("nowhere")), std::nullopt);
    EXPECT_EQ(state.rowOf(std::nullopt), std::nullopt);
    state.selectFacet(image);
    // With the image chip active the rows are i1 and i2, so i2 stands at 1 although it is row 4 of
    // the full list.
    EXPECT_EQ(state.rowOf(QStringLiteral("i2")), 1);
    EXPECT_EQ(state.rowOf(QStringLiteral("d1")), std::nullopt) << "filtered out";
}

TEST(LauncherListState, facetRingRunsThroughTheOffersAndAll) {
    LauncherListState state;
    state.takeReport(mixed(), std::nullopt, QStringLiteral("a"), false); // document, image, code, downloads
    struct Case {
        std::optional<Facet> active;
        int step;
        std::optional<Facet> next;
    };
    // The ring has five places: no facet, document, image, code, downloads. Five steps end where
    // they began, and three steps back from image pass document and no facet to reach downloads.
    const Case cases[] = {
        {std::nullopt, 1, document}, {document, 1, image},       {downloads, 1, std::nullopt},
        {std::nullopt, -1, downloads}, {document, -1, std::nullopt}, {image, 5, image},
        {image, -3, downloads},
    };
    for (const Case& c : cases) {
        state.selectFacet(c.active);
        EXPECT_EQ(state.facetAfter(c.step), c.next)
            << (c.active ? c.active->label().toStdString() : "Alle") << " by " << c.step;
    }
}

// A held text belongs to one search token. Asking with a different token drops it, so
// heldStatusFor changes the state although it reads like a plain getter, and the order of the
// calls below matters.
TEST(LauncherListState, heldStatusLastsThroughItsSearchOnly) {
    LauncherListState state;
    using Held = std::optional<LauncherListState::HeldStatus>;
    // Joins both parts of the status and gives "-" when nothing is held, so one string comparison
    // covers either outcome.
    const auto text = [](const Held& held) { return held ? held->text + held->instruction : QStringLiteral("-"); };

    state.holdStatus({QStringLiteral("gesichert"), QStringLiteral(" — Esc")}, 7);
    EXPECT_EQ(text(state.heldStatusFor(7)), QStringLiteral("gesichert — Esc"));
    EXPECT_EQ(text(state.heldStatusFor(7)), QStringLiteral("gesichert — Esc")) << "every report of that search";
    EXPECT_EQ(text(state.heldStatusFor(8)), QStringLiteral("-")) << "the next search replaces it";
    EXPECT_EQ(text(state.heldStatusFor(7)), QStringLiteral("-")) << "and it is gone for good";

    // Token 0: the text belongs to whichever search reports next.
    state.holdStatus({QStringLiteral("verworfen"), QString()}, 0);
    // The first token to ask, 12, becomes the owner: it gets the text again on the next call,
    // while 13 gets nothing.
    EXPECT_EQ(text(state.heldStatusFor(12)), QStringLiteral("verworfen"));
    EXPECT_EQ(text(state.heldStatusFor(12)), QStringLiteral("verworfen"));
    EXPECT_EQ(text(state.heldStatusFor(13)), QStringLiteral("-"));

    state.holdStatus({QStringLiteral("verworfen"), QString()}, 0);
    // With token 0 any next search would have received the text, so an empty answer for 14 can
    // only come from clear().
    state.clear();
    EXPECT_EQ(text(state.heldStatusFor(14)), QStringLiteral("-")) << "a fresh panel holds nothing";
}
