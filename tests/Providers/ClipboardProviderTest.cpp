/*
 * Drives the clipboard source through its search call and checks the rows it hands to a recording
 * sink: order, scores, titles, subtitles, the notice and warning rows, and what choosing a row
 * does. The base fixture is set up first, then the history is started, then the provider is built
 * on a raw pointer to it; tear-down runs the other way round. A shared helper runs one search and
 * asserts the reporting contract of one delivery and one finish. Tests that need a prepared store
 * write it first and then start a second history that reads it.
 */
#include "Providers/ClipboardProvider.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Platform/Clock.h"
#include "support/ClipboardFixture.h"
#include "support/RecordingSink.h"
#include "support/TestSupport.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {

// Distance between the clock's time base and the one entries are dated in: an entry made now
// carries clock->now() minus this.
constexpr double reference = Clock::referenceDate2001;

class ClipboardProviderTest : public ClipboardFixture {
protected:
    void SetUp() override {
        ClipboardFixture::SetUp();
        startHistory();
        // The lookup plays the installed applications: one desktop id has a display name, any
        // other yields nullopt and drives the fallback in the subtitles.
        provider = std::make_unique<ClipboardProvider>(history.get(), clock, [](const QString& id) {
            return id == QStringLiteral("org.gnome.Nautilus.desktop")
                       ? std::optional<QString>(QStringLiteral("Dateien"))
                       : std::nullopt;
        });
    }
    void TearDown() override {
        // The flag is static and outlives the provider; left set, it would make canHandle accept
        // other modes in the tests that follow.
        ClipboardProvider::forcedOpen = false;
        // The provider works on a pointer into the fixture's history, so it has to go before the
        // base class tears that down.
        provider.reset();
        ClipboardFixture::TearDown();
    }

    // The results are read right after search returns, so this also requires the source to answer
    // synchronously on the calling thread. The token 42 must come back unchanged. value(0) yields
    // a default batch when nothing was delivered, so that case fails as an expectation instead of
    // indexing out of range.
    std::shared_ptr<RecordingSink> run(const QString& query, QueryMode mode = QueryMode::clipboard) {
        auto sink = std::make_shared<RecordingSink>();
        provider->search(query, mode, 42, sink);
        EXPECT_EQ(sink->deliveries().size(), 1);
        EXPECT_EQ(sink->deliveredTokens(), QList<std::uint64_t>{42});
        EXPECT_EQ(sink->deliveries().value(0).providerID, QStringLiteral("clipboard"));
        EXPECT_EQ(sink->finishes().size(), 1);
        return sink;
    }

    std::unique_ptr<ClipboardProvider> provider;
};

TEST_F(ClipboardProviderTest, answersInTheClipboardModeOrWhileForcedOpen) {
    EXPECT_EQ(provider->id(), QStringLiteral("clipboard"));
    EXPECT_EQ(provider->title(), QStringLiteral("Zwischenablage"));
    EXPECT_FALSE(provider->isExpensive());
    EXPECT_TRUE(provider->canHandle(QString(), QueryMode::clipboard));
    EXPECT_FALSE(provider->canHandle(QStringLiteral("abc"), QueryMode::auto_));
    ClipboardProvider::forcedOpen = true;
    EXPECT_TRUE(provider->canHandle(QString(), QueryMode::auto_));
    EXPECT_TRUE(provider->canHandle(QStringLiteral("abc"), QueryMode::files));
}

TEST_F(ClipboardProviderTest, listsPinnedEntriesFirstWithFallingScores) {
    copy(QStringLiteral("eins"));
    copy(QStringLiteral("zwei"));
    copy(QStringLiteral("drei"));
    // Entries are kept newest first, so index 2 of three is the oldest, "eins". Pinning lifts it
    // above "drei" and "zwei", and the scores then fall by one per row: 8000, 7999, 7998.
    history->setSticky(true, history->entries().at(2).id());
    const QList<SearchHit> hits = run(QString())->hits();
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits.at(0).title, QStringLiteral("📌  eins"));
    EXPECT_EQ(hits.at(1).title, QStringLiteral("drei"));
    EXPECT_EQ(hits.at(2).title, QStringLiteral("zwei"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hits.at(i).score, 8000.0 - i);
        EXPECT_EQ(hits.at(i).providerID, QStringLiteral("clipboard"));
        EXPECT_TRUE(hits.at(i).facets.isEmpty());
    }
    // The history still has "drei" in front: pinned entries move up in the listing, not in the
    // stored order.
    EXPECT_EQ(hits.at(1).id, history->entries().first().id());
}

TEST_F(ClipboardProviderTest, deliversAtMost200Rows) {
    QList<ClipEntry> many;
    for (int i = 0; i < 250; ++i)
        many.append(
            ClipEntry{QString::number(i), 700000000.0 - i, std::nullopt, false, std::nullopt, std::nullopt});
    // The store has to be written before start, which loads it. Going through the file gives 250
    // entries with falling dates without 250 copies.
    SecureStore::write(many, ClipboardHistory::fileName);
    ClipboardHistory large(pasteboard, windows, clock);
    large.start();
    ClipboardProvider big(&large, clock, [](const QString&) { return std::nullopt; });
    auto sink = std::make_shared<RecordingSink>();
    big.search(QString(), QueryMode::clipboard, 1, sink);
    const QList<SearchHit> hits = sink->hits();
    ASSERT_EQ(hits.size(), 200);
    // Rows are numbered from 0, so the 200th scores 8000 − 199 = 7801.
    EXPECT_EQ(hits.last().score, 8000.0 - 199);
}

TEST_F(ClipboardProviderTest, aNoticeRowStandsInWhenNothingMatches) {
    // The store stays unavailable for both searches, which would put a warning above real matches.
    // The single row expected each time shows that the notice appears without it.
    makeStoreUnavailable();
    const QList<SearchHit> empty = run(QStringLiteral("xyz"))->hits();
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.first().id, QStringLiteral("clip:empty"));
    EXPECT_EQ(empty.first().title, QStringLiteral("Noch nichts aufgezeichnet"));
    EXPECT_EQ(empty.first().subtitle,
              QStringLiteral("Die Zwischenablage wird ab jetzt mitgeschrieben — kopier etwas."));

    // With entries present the notice changes its text: it now quotes the query and counts what is
    // there instead of saying that nothing was recorded.
    copy(QStringLiteral("a"));
    copy(QStringLiteral("b"));
    copy(QStringLiteral("c"));
    const QList<SearchHit> none = run(QStringLiteral("xyz"))->hits();
    ASSERT_EQ(none.size(), 1) << "no warning row above the notice";
    EXPECT_EQ(none.first().id, QStringLiteral("clip:empty"));
    EXPECT_EQ(none.first().title, QStringLiteral("Kein Eintrag passt zu „xyz“"));
    EXPECT_EQ(none.first().subtitle, QStringLiteral("3 Einträge vorhanden, keiner enthält den Text."));
    EXPECT_EQ(none.first().score, 8000);
    EXPECT_FALSE(none.first().icon);
    // The action must be set even though it has no effect, so that a notice can be invoked like
    // any other row. The last copy, "c", has to survive the call.
    ASSERT_TRUE(none.first().activate);
    none.first().activate();
    EXPECT_EQ(pasteboard->plainText(), QStringLiteral("c")) << "the notice does nothing";
}

TEST_F(ClipboardProviderTest, warnsAboveTheMatchesWhileNothingIsSaved) {
    copy(QStringLiteral("Rechnung 1"));
    copy(QStringLiteral("Rechnung 2"));
    // The entries were copied before the store failed and are still found, because the search
    // reads the history in memory. The lower-case query also shows that matching ignores case.
    makeStoreUnavailable();
    const QList<SearchHit> hits = run(QStringLiteral("rechnung"))->hits();
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits.at(0).id, QStringLiteral("clip:noKey"));
    EXPECT_EQ(hits.at(0).title, QStringLiteral("\u26A0\uFE0E Verschlüsselung gerade nicht möglich"));
    EXPECT_EQ(
        hits.at(0).subtitle,
        QStringLiteral(
            "Der Schlüssel im Schlüsselbund ist nicht lesbar. Der Verlauf bleibt nur im Speicher und ist "
            "nach einem Neustart weg. Strg+L → neu einrichten."));
    // 9000 lies above the 8000 at which entries begin, so ordering by score keeps the warning on
    // top.
    EXPECT_EQ(hits.at(0).score, 9000);
    EXPECT_EQ(hits.at(1).score, 8000);
    EXPECT_EQ(hits.at(2).score, 7999);
}

TEST_F(ClipboardProviderTest, titlesAreOneLineCutAt90CharactersWithoutSplittingOne) {
    // One visible character made of three emoji and two joiners, eight UTF-16 units in all. After
    // 89 letters it is character 90 and must stay whole, while a cut at 90 units would split its
    // first surrogate pair.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const struct {
        const char* behaviour;
        QString text;
        QString title;
    } cases[] = {
        {"100 characters are cut to 90 and an ellipsis", QString(100, QLatin1Char('x')),
         QString(90, QLatin1Char('x')) + QStringLiteral("…")},
        {"exactly 90 characters stay whole", QString(90, QLatin1Char('y')), QString(90, QLatin1Char('y'))},
        {"line feeds become blanks", QStringLiteral("a\nb"), QStringLiteral("a b")},
        {"a Windows line end becomes one blank", QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {"the ends are trimmed", QStringLiteral("\n  mitte \t\n"), QStringLiteral("mitte")},
        {"an emoji at the cut stays whole", QString(89, QLatin1Char('a')) + family + QStringLiteral("bbb"),
         QString(89, QLatin1Char('a')) + family + QStringLiteral("…")},
    };
    // The entries pile up over the loop, but the newest is listed first, so the first hit belongs
    // to the case just copied.
    for (const auto& c : cases) {
        copy(c.text);
        EXPECT_EQ(run(QString())->hits().first().title, c.title) << c.behaviour;
    }
    // After six copies index 5 is the oldest entry, the one of 100 letters. Its title keeps 90 of
    // them although the pin adds characters.
    history->setSticky(true, history->entries().at(5).id());
    EXPECT_EQ(run(QString())->hits().first().title,
              QStringLiteral("📌  ") + QString(90, QLatin1Char('x')) + QStringLiteral("…"))
        << "the pin goes in front after the cut";
}

TEST_F(ClipboardProviderTest, subtitlesNameNoteImageOrSourceWithARelativeDate) {
    copy(QStringLiteral("ohne Quelle"));
    copy(QStringLiteral("aus Dateien"), {}, QStringLiteral("org.gnome.Nautilus.desktop"));
    copy(QStringLiteral("aus Unbekanntem"), {}, QStringLiteral("com.example.Weg.desktop"));
    copy(QStringLiteral("mit Notiz"));
    history->setNote(QStringLiteral("Kontonummer"), history->entries().first().id());
    history->recordScreenshot(TestSupport::pngOf(4, 4), QSizeF(4, 4), std::nullopt);
    // Dated now and put in front of the others, with image bytes that are no picture.
    ClipEntry broken{QStringLiteral("Bildschirmfoto 8×8"),
                     clock->now() - reference,
                     std::nullopt,
                     false,
                     std::nullopt,
                     QByteArray("kaputt")};
    // An image whose data no longer decodes still lists, without icon.
    SecureStore::write(QList<ClipEntry>{broken} + history->entries(), ClipboardHistory::fileName);
    ClipboardHistory reloaded(pasteboard, windows, clock);
    reloaded.start();
    ClipboardProvider source(&reloaded, clock, [](const QString& id) {
        return id == QStringLiteral("org.gnome.Nautilus.desktop")
                   ? std::optional<QString>(QStringLiteral("Dateien"))
                   : std::nullopt;
    });
    // 330 seconds are five and a half minutes and must read as 5, so the minutes are cut, not
    // rounded up. The clock moves before the search because the age is worked out when the row is
    // built.
    clock->advance(5 * 60 + 30);

    auto sink = std::make_shared<RecordingSink>();
    source.search(QString(), QueryMode::clipboard, 7, sink);
    const QList<SearchHit> hits = sink->hits();
    ASSERT_EQ(hits.size(), 6);
    EXPECT_EQ(hits.at(0).subtitle, QStringLiteral("Bildschirmfoto · vor 5 Minuten"));
    EXPECT_FALSE(hits.at(0).icon);
    EXPECT_EQ(hits.at(1).subtitle, QStringLiteral("Bildschirmfoto · vor 5 Minuten"));
    ASSERT_TRUE(hits.at(1).icon);
    EXPECT_EQ(hits.at(1).icon->kind, HitIcon::Kind::imageData);
    // A note takes the place of the source, which is then not named at all.
    EXPECT_EQ(hits.at(2).subtitle, QStringLiteral("Kontonummer · vor 5 Minuten"));
    EXPECT_EQ(hits.at(3).subtitle, QStringLiteral("vor 5 Minuten · aus com.example.Weg"))
        << "an id without an installed entry, without its extension";
    EXPECT_EQ(hits.at(4).subtitle, QStringLiteral("vor 5 Minuten · aus Dateien"));
    EXPECT_EQ(hits.at(5).subtitle, QStringLiteral("vor 5 Minuten · aus unbekannt"));
    EXPECT_FALSE(hits.at(5).icon);
}

TEST_F(ClipboardProviderTest, choosingARowPutsItsEntryBackOnTheClipboard) {
    copy(QStringLiteral("zurück"));
    copy(QStringLiteral("später"));
    // Only the older entry contains "zur". The pasteboard holds the newer one at this point, so
    // the check below sees a real change.
    const QList<SearchHit> hits = run(QStringLiteral("zur"))->hits();
    ASSERT_EQ(hits.size(), 1);
    hits.first().activate();
    EXPECT_EQ(pasteboard->plainText(), QStringLiteral("zurück"));
}

TEST_F(ClipboardProviderTest, aSearchOnAWorkerReadsTheSnapshotWhileTheMainThreadRecords) {
    copy(QStringLiteral("vorher"));
    std::atomic<bool> done{false};
    auto sink = std::make_shared<RecordingSink>();
    // Declared after the flag and the sink, so it is destroyed first. Its destructor waits for the
    // job, which uses both by reference, even when an assertion leaves the test early.
    QThreadPool pool;
    pool.start([&] {
        for (int i = 0; i < 50; ++i)
            provider->search(QString(), QueryMode::clipboard, i, sink);
        done = true;
    });
    // Copies on the main thread while the worker searches, ending after 20 entries or as soon as
    // the worker is through.
    for (int i = 0; !done && i < 20; ++i)
        copy(QStringLiteral("neu %1").arg(i));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return done.load(); }));
    pool.waitForDone();
    EXPECT_EQ(sink->finishes().size(), 50);
    // One entry was recorded before the worker began, so no search may come back without a row,
    // whatever moment its snapshot shows.
    for (const auto& batch : sink->deliveries())
        EXPECT_FALSE(batch.hits.isEmpty());
}

} // namespace
