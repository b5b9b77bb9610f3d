/*
 * Tests the keep-awake row of the launcher: which mode shows it, what it says for a typed text,
 * and how it reflects the current state. That state sits behind static Caffeine functions, and the
 * fixture supplies an inhibitor that records requests and can refuse them. The provider only
 * describes what Enter would do, so tests that need a certain state set it with Caffeine::apply
 * before they search.
 */
#include "Core/System/Caffeine.h"
#include "Providers/CaffeineProvider.h"
#include "support/CaffeineFixture.h"
#include "support/RecordingSink.h"
#include "support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

using CaffeineProviderTest = CaffeineFixture;

TEST_F(CaffeineProviderTest, takesPartOnlyInTheKeepAwakeMode) {
    CaffeineProvider provider;
    // Goes through all modes, so a newly added one is covered without a change here. The text,
    // even an empty or meaningless one, must make no difference.
    for (QueryMode mode : QueryModes::allCases()) {
        for (const QString& text : {QString(), QStringLiteral("30"), QStringLiteral("abc")}) {
            EXPECT_EQ(provider.canHandle(text, mode), mode == QueryMode::wach)
                << QueryModes::rawValue(mode).toStdString() << " " << text.toStdString();
        }
    }
    EXPECT_EQ(provider.id(), QStringLiteral("caffeine"));
    EXPECT_EQ(provider.title(), QStringLiteral("Wach halten"));
    EXPECT_FALSE(provider.isExpensive());
}

TEST_F(CaffeineProviderTest, deliversTheRowForTheTypedTextThenFinishes) {
    CaffeineProvider provider;
    auto sink = std::make_shared<RecordingSink>();
    provider.search(QStringLiteral("90"), QueryMode::wach, 11, sink);
    ASSERT_EQ(sink->hits().size(), 1);
    const SearchHit hit = sink->hits().first();
    EXPECT_EQ(hit.id, QStringLiteral("caffeine"));
    EXPECT_EQ(hit.title, QStringLiteral("Wach für 90 Minuten"));
    // The end time fits a fixture clock standing at 15:00, as 90 minutes later is 16:30. With the
    // real clock this text would change from run to run.
    EXPECT_EQ(hit.subtitle, QStringLiteral("bis 16:30 · Enter aktiviert"));
    EXPECT_EQ(hit.score, 9000);
    EXPECT_EQ(hit.providerID, QStringLiteral("caffeine"));
    EXPECT_FALSE(hit.icon);
    EXPECT_TRUE(hit.facets.isEmpty());
    EXPECT_EQ(sink->deliveredTokens(), QList<std::uint64_t>{11});
    EXPECT_EQ(sink->finishedTokens(), QList<std::uint64_t>{11});
    // One entry stems from the delivery and one from the finish.
    EXPECT_EQ(sink->providerIDs(), (QStringList{"caffeine", "caffeine"}));
    // Enter is the launcher's business: the row's own action changes nothing.
    hit.activate();
    EXPECT_FALSE(Caffeine::isAwake());
    EXPECT_TRUE(inhibitor->requests.isEmpty());
}

TEST_F(CaffeineProviderTest, aSearchOnAWorkerReadsTheStateOnTheMainThread) {
    // The expected texts below depend on this: an endless hold is already active, so the row for
    // "+" offers to change it so that the screen stays on too.
    Caffeine::apply(Caffeine::Intent::endlessSystem());
    CaffeineProvider provider;
    auto sink = std::make_shared<RecordingSink>();
    QThread* worker =
        QThread::create([&] { provider.search(QStringLiteral("+"), QueryMode::wach, 5, sink); });
    worker->start();
    // The worker waits for the main thread to read the state, so the main loop must turn meanwhile.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !sink->finishes().isEmpty(); }));
    // This may only follow the waiting loop above. Blocking here first would stop the main thread
    // that the worker needs, and neither would get any further. It also keeps provider and sink,
    // which the worker uses by reference, alive until the thread has ended.
    worker->wait();
    delete worker;
    ASSERT_EQ(sink->hits().size(), 1);
    EXPECT_EQ(sink->hits().first().title, QStringLiteral("Wach ohne Ende"));
    EXPECT_EQ(sink->hits().first().subtitle,
              QStringLiteral("Enter stellt um — der Bildschirm bleibt dann an"));
}

TEST_F(CaffeineProviderTest, aRefusedHoldShowsInTheRow) {
    // The refusal has to be set before apply, which makes the request. The code 3 then turns up in
    // the subtitle of the next search.
    inhibitor->refusal = 3;
    Caffeine::apply(Caffeine::Intent::toggle());
    CaffeineProvider provider;
    auto sink = std::make_shared<RecordingSink>();
    provider.search(QStringLiteral("-"), QueryMode::wach, 1, sink);
    ASSERT_EQ(sink->hits().size(), 1);
    EXPECT_EQ(sink->hits().first().title, QStringLiteral("Wach halten geht gerade nicht"));
    EXPECT_EQ(sink->hits().first().subtitle,
              QStringLiteral("Das System hat das Wachhalten abgelehnt (Code 3)."));
}

} // namespace
