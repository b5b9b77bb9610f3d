/*
 * Checks how SnippetProvider lists and filters text snippets, what it shows when there are none to
 * offer, and which thread reads them. The snippets are process-wide state backed by a sealed
 * store, so the fixture opens that store with a fake keychain and resets the list around each
 * test. Tests replace the list with setAll() or keep the defaults, then search through run(); the
 * worker test searches from its own thread instead.
 */
#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Platform/Dispatch.h"
#include "Providers/SnippetProvider.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "support/RecordingSink.h"
#include "support/TestSecureStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Notes whether every use of the key happened on the main thread.
class MainThreadKeychain : public FakeKeychain {
public:
    // Once set, offMain stays set, so a single lookup on a worker still shows at the end. It is
    // atomic because that lookup would write it from another thread.
    Lookup copyMatching(const QString& service, const QString& account) override {
        if (!Dispatch::isMainThread()) offMain = true;
        return FakeKeychain::copyMatching(service, account);
    }
    std::atomic<bool> offMain = false;
};

class SnippetSearch : public ::testing::Test {
protected:
    void SetUp() override {
        TestSecureStore::open(keychain);
        Snippets::resetForTesting();
    }
    void TearDown() override {
        TestSecureStore::close();
        Snippets::resetForTesting();
    }

    QList<SearchHit> run(const QString& query) {
        // A new sink per call keeps the expected counts at one when a test searches several times.
        sink = std::make_shared<RecordingSink>();
        SnippetProvider().search(query, QueryMode::snippets, 3, sink);
        EXPECT_EQ(sink->deliveries().size(), 1);
        EXPECT_EQ(sink->finishes().size(), 1);
        for (const auto& d : sink->deliveries())
            EXPECT_EQ(d.token, 3u);
        for (const auto& f : sink->finishes())
            EXPECT_EQ(f.providerID, "snippets");
        return sink->hits();
    }
    std::shared_ptr<RecordingSink> sink;
    std::shared_ptr<MainThreadKeychain> keychain = std::make_shared<MainThreadKeychain>();
};

TEST_F(SnippetSearch, takesPartOnlyInTheSnippetMode) {
    SnippetProvider provider;
    EXPECT_EQ(provider.id(), "snippets");
    EXPECT_EQ(provider.title(), "Textbausteine");
    EXPECT_TRUE(provider.canHandle("", QueryMode::snippets));
    for (QueryMode mode : QueryModes::allCases()) {
        if (mode == QueryMode::snippets) continue;
        EXPECT_FALSE(provider.canHandle("mfg", mode));
    }
}

// No setAll() here, so these are the defaults. The score is 8000 minus the place in the result.
// The subtitle shows line breaks as ⏎ and lists the labels of the {{eingabe:…}} placeholders after
// "fragt nach".
TEST_F(SnippetSearch, emptyQueryListsAllInOrderWithFallingScores) {
    const auto hits = run("");
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0].id, "snip:mfg");
    EXPECT_EQ(hits[0].title, "mfg  —  Grußformel");
    EXPECT_EQ(hits[0].subtitle, "Mit freundlichen Grüßen ⏎  ⏎ {{eingabe:Dein Name}} · fragt nach: Dein Name");
    EXPECT_EQ(hits[1].subtitle, "{{datum}}") << "no questions, no suffix";
    EXPECT_TRUE(hits[2].subtitle.endsWith(" · fragt nach: Name, Dein Name"))
        << hits[2].subtitle.toStdString();
    EXPECT_EQ((QList<double>{hits[0].score, hits[1].score, hits[2].score}),
              (QList<double>{8000, 7999, 7998}));
    EXPECT_FALSE(hits[0].icon);
    EXPECT_TRUE(hits[0].facets.isEmpty());
    EXPECT_EQ(hits[0].providerID, "snippets");
}

// A snippet without an abbreviation takes its title for the id, hence snip:Rechnung. Places are
// counted among the matches: Rechnung is second in the list but scores 8000 as the only hit.
TEST_F(SnippetSearch, queryMatchesAbbreviationTitleOrContentCaselessly) {
    Snippets::setAll(
        {{"mfg", "Grußformel", "x"}, {"", "Rechnung", "Betrag: {{eingabe:Betrag}}"}, {"z", "Zahl", "DATUM"}});
    const struct {
        const char* behaviour;
        const char* query;
        QStringList ids;
    } rows[] = {
        {"by abbreviation", "mf", {"snip:mfg"}},
        {"by title", "rechn", {"snip:Rechnung"}},
        {"by content, ignoring case", "datum", {"snip:z"}},
        {"by content with placeholders", "eingabe", {"snip:Rechnung"}},
    };
    for (const auto& row : rows) {
        QStringList ids;
        for (const SearchHit& h : run(row.query))
            ids << h.id;
        EXPECT_EQ(ids, row.ids) << row.behaviour;
    }
    const auto hits = run("rechn");
    EXPECT_EQ(hits[0].title, "Rechnung") << "no dash without an abbreviation";
    EXPECT_EQ(hits[0].score, 8000);
}

// Content is searched too, so another default whose text contains "dat" would break this.
TEST_F(SnippetSearch, datFindsOnlyDatumAmongTheDefaults) {
    const auto hits = run("dat");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, "datum  —  Heutiges Datum");
    EXPECT_EQ(hits[0].score, 8000);
}

// The placeholder starts after 95 characters, past the cut at 90, yet its question appears, so
// questions come from the full content. The second snippet has 94 characters raw and 90 once
// trimmed; cutting before trimming would have added an ellipsis.
TEST_F(SnippetSearch, longContentIsCutBeforeTheQuestions) {
    const QString content = QString(95, QLatin1Char('a')) + "{{eingabe:F}}";
    Snippets::setAll({{"l", "Lang", content}, {"k", "Kurz", "  " + QString(90, QLatin1Char('b')) + "\t "}});
    const auto hits = run("");
    EXPECT_EQ(hits[0].subtitle, QString(90, QLatin1Char('a')) + "… · fragt nach: F");
    EXPECT_EQ(hits[1].subtitle, QString(90, QLatin1Char('b'))) << "trimmed first, then exactly 90 stay uncut";
}

// The notice is itself a hit and the only one delivered, with 9000 against the 8000 of a first
// real snippet. An empty list has its own title, whatever the reason the other one names.
TEST_F(SnippetSearch, noticesWhenNothingMatchesOrNothingExists) {
    auto hits = run("xyz");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].id, "snip:empty");
    EXPECT_EQ(hits[0].title, "Kein Baustein passt zu „xyz“");
    EXPECT_EQ(hits[0].subtitle, "Anlegen und bearbeiten in den Einstellungen, Reiter „Textbausteine“.");
    EXPECT_EQ(hits[0].score, 9000);

    Snippets::setAll({});
    hits = run("");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, "Noch keine Textbausteine");
    EXPECT_EQ(hits[0].score, 9000);
}

TEST_F(SnippetSearch, aWorkerTakesTheListFromTheMainThread) {
    // The first reading of the sealed file, and with it the key, happens on the main thread even when
    // the search runs elsewhere.
    SecureStore::write(QList<Snippet>{{"w", "Worker", "x"}}, Snippets::fileName);
    TestSecureStore::restart(keychain);
    Snippets::resetForTesting();
    // Taken after the restart and reset, so a higher count later comes from the search. Without
    // that check offMain could be false simply because the key was never used.
    const int lookups = keychain->lookups;
    auto recording = std::make_shared<RecordingSink>();
    std::thread worker([recording] { SnippetProvider().search("", QueryMode::snippets, 9, recording); });
    // Waits before joining, as the main thread must be free to do the reading the worker depends
    // on. EXPECT instead of ASSERT lets a timeout still reach join(); destroying a joinable thread
    // would end the program.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !recording->finishes().isEmpty(); }));
    worker.join();
    ASSERT_EQ(recording->hits().size(), 1);
    EXPECT_EQ(recording->hits()[0].id, "snip:w");
    EXPECT_GT(keychain->lookups, lookups);
    EXPECT_FALSE(keychain->offMain);
}

} // namespace
