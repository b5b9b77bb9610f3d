/*
 * Tests the application search on a small set of desktop entries that the fixture writes to disk.
 * A search reads the shared list of entries, scores the names and hands the hits to a recording
 * sink, followed by a finish with the same token; activating a hit ends up as a call in the
 * recording workspace. The list is shared across the process, so after entries are written
 * DesktopEntries::reloadShared has to run before the next search.
 */
#include "Providers/AppProvider.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "support/RecordingSink.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class AppProviderTest : public ::testing::Test {
protected:
    // Starts each test with the same three entries. The reload comes last, because a search could
    // otherwise still answer from entries that an earlier test left in the shared list.
    void SetUp() override {
        TestApplications::clear();
        TestApplications::write(TestApplications::systemFolder() + "/safari.desktop",
                                "Name=Safari\nExec=/bin/true %u\n");
        TestApplications::write(TestApplications::systemFolder() + "/safari-preview.desktop",
                                "Name=Safari Technology Preview\nExec=/bin/true\n");
        TestApplications::write(TestApplications::systemFolder() + "/notes.desktop",
                                "Name=Notizen\nExec=/bin/true\n");
        DesktopEntries::reloadShared();
    }
    void TearDown() override { DesktopEntries::reloadShared(); }

    // Declared before provider_, since members are initialised in declaration order and the
    // provider receives this pointer. The test keeps its own reference to read the recorded calls.
    std::shared_ptr<RecordingWorkspace> workspace_ = std::make_shared<RecordingWorkspace>();
    AppProvider provider_{workspace_};
};

TEST_F(AppProviderTest, answersOnlyTypedTextInTheGeneralAndApplicationModes) {
    EXPECT_TRUE(provider_.canHandle("s", QueryMode::auto_));
    EXPECT_TRUE(provider_.canHandle("s", QueryMode::apps));
    EXPECT_FALSE(provider_.canHandle("", QueryMode::auto_));
    EXPECT_FALSE(provider_.canHandle("s", QueryMode::files));
    EXPECT_FALSE(provider_.canHandle("s", QueryMode::processes));
    EXPECT_EQ(provider_.id(), QStringLiteral("apps"));
    EXPECT_EQ(provider_.title(), QStringLiteral("Programme"));
}

TEST_F(AppProviderTest, prefixHitsScoreTheirBandPlus250AndDeliverOnceThenFinish) {
    auto sink = std::make_shared<RecordingSink>();
    // "saf" begins two of the three names; "Notizen" does not match and gives no hit.
    provider_.search("saf", QueryMode::auto_, 7, sink);

    ASSERT_EQ(sink->deliveries().size(), 1);
    ASSERT_EQ(sink->finishes().size(), 1);
    EXPECT_EQ(sink->finishes().front().token, 7u);
    EXPECT_EQ(sink->finishes().front().providerID, QStringLiteral("apps"));
    const RecordingSink::Delivery delivery = sink->deliveries().front();
    EXPECT_EQ(delivery.token, 7u);
    EXPECT_EQ(delivery.providerID, QStringLiteral("apps"));
    ASSERT_EQ(delivery.hits.size(), 2);

    // In the order of the list (by desktop id), not sorted: the engine sorts.
    const SearchHit& preview = delivery.hits.at(0);
    // "safari-preview.desktop" comes before "safari.desktop" because '-' sorts before '.', so the
    // preview is first although it scores lower.
    const SearchHit& safari = delivery.hits.at(1);
    EXPECT_EQ(safari.id, TestApplications::systemFolder() + "/safari.desktop");
    EXPECT_EQ(safari.title, QStringLiteral("Safari"));
    EXPECT_EQ(safari.subtitle, TestApplications::systemFolder());
    // The scores fit 4250 plus 100 times the typed share of the name: 3 of 6 letters add 50 here,
    // and 3 of the 25 characters in "Safari Technology Preview" add 12 below.
    EXPECT_DOUBLE_EQ(safari.score, 4300);
    EXPECT_EQ(preview.title, QStringLiteral("Safari Technology Preview"));
    EXPECT_DOUBLE_EQ(preview.score, 4250 + 12);
    EXPECT_EQ(safari.providerID, QStringLiteral("apps"));
    EXPECT_EQ(safari.facets, QList<Facet>{Facet::content(Facet::Content::app)});
    EXPECT_FALSE(safari.icon.has_value());

    // The hit's id is the full path, but the launch is asked for with the desktop id, which is the
    // bare file name.
    safari.activate();
    ASSERT_EQ(workspace_->calls().size(), 1);
    EXPECT_EQ(workspace_->calls().front(),
              (RecordingWorkspace::Call{RecordingWorkspace::Call::Kind::launch, {}, "safari.desktop"}));

    // Unlike the delivered hits, matches returns its list ranked, so Safari with 4300 now comes
    // before the preview with 4262.
    const auto ranked = AppProvider::matches("saf");
    ASSERT_EQ(ranked.size(), 2);
    EXPECT_EQ(ranked.at(0).first.display, QStringLiteral("Safari"));
    EXPECT_EQ(ranked.at(1).first.display, QStringLiteral("Safari Technology Preview"));
    EXPECT_TRUE(AppProvider::matches("").isEmpty());
}

TEST_F(AppProviderTest, noMatchStillDeliversOnceAndFinishes) {
    auto sink = std::make_shared<RecordingSink>();
    provider_.search("xyzzy", QueryMode::apps, 3, sink);
    // A search without hits still delivers, with an empty list, so the sink hears from it once
    // before the finish.
    ASSERT_EQ(sink->deliveries().size(), 1);
    EXPECT_TRUE(sink->deliveries().front().hits.isEmpty());
    ASSERT_EQ(sink->finishes().size(), 1);
    EXPECT_EQ(sink->finishes().front().token, 3u);
}

TEST_F(AppProviderTest, theSameNameInTwoEntriesGivesTwoHits) {
    // The new entry has the same Name as notes.desktop but another file name and folder. Hits are
    // told apart by path, so neither may swallow the other.
    TestApplications::write(TestApplications::userFolder() + "/my-notes.desktop",
                            "Name=Notizen\nExec=/bin/true\n");
    DesktopEntries::reloadShared();
    auto sink = std::make_shared<RecordingSink>();
    provider_.search("notizen", QueryMode::auto_, 1, sink);
    const QList<SearchHit> hits = sink->deliveries().front().hits;
    ASSERT_EQ(hits.size(), 2);
    EXPECT_NE(hits.at(0).id, hits.at(1).id);
    // A fully typed name scores higher than a prefix: 5350 fits 5250 plus the full 100 for 7 of 7
    // letters.
    EXPECT_DOUBLE_EQ(hits.at(0).score, 5350);
    EXPECT_DOUBLE_EQ(hits.at(1).score, 5350);
}

TEST_F(AppProviderTest, threadsArrivingFirstTogetherShareOneList) {
    // Sized before the threads start, so the vector never moves, and each thread writes only its
    // own slot, which needs no lock. The index is captured by value because the loop variable goes
    // on changing.
    std::vector<const void*> lists(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < lists.size(); ++i)
        threads.emplace_back([&lists, i] { lists[i] = AppProvider::apps().get(); });
    // Joining comes before reading: only then are the slots written and visible to this thread.
    for (std::thread& thread : threads)
        thread.join();
    for (const void* list : lists)
        EXPECT_EQ(list, lists.front());
    // Equal addresses alone would not show that the list is complete, so its size is checked
    // against the three entries from SetUp.
    EXPECT_EQ(AppProvider::apps()->size(), 3);
}

} // namespace
