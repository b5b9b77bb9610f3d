/*
 * Checks that RecentDocsProvider picks the application that best matches a query and offers the
 * documents last opened with it. The fixture installs two applications whose names both start with
 * Safari, tests write bookmarks into the recent files store, and run() searches and returns the
 * hits of the single delivery. Activating a hit ends in the recording workspace, where the program
 * used can be read.
 */
#include "Providers/RecentDocsProvider.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/RecentFiles.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "support/RecordingSink.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Builds one entry of the recent files store. The day is padded to two digits, as the ISO time
// needs: 9 gives 2026-01-09T12:00:00Z. Only the day varies, so it alone sets the order by age. The
// program is the command from an Exec line in SetUp, safari or stp, not the displayed name.
QByteArray bookmark(const QString& path, const char* program, int day) {
    const QByteArray time =
        QByteArray("2026-01-") + (day < 10 ? "0" : "") + QByteArray::number(day) + "T12:00:00Z";
    return "<bookmark href=\"" + QUrl::fromLocalFile(path).toEncoded() + "\" added=\"" + time +
           "\" modified=\"" + time +
           "\"><info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>" +
           "<bookmark:application name=\"" + program + "\" exec=\"&apos;" + program +
           " %u&apos;\" modified=\"" + time +
           "\" count=\"1\"/></bookmark:applications></metadata></info></bookmark>\n";
}

class RecentDocsProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(TestApplications::systemFolder()).removeRecursively();
        TestApplications::write(TestApplications::systemFolder() + "/safari.desktop",
                                "Name=Safari\nExec=safari %u\n");
        TestApplications::write(TestApplications::systemFolder() + "/safari-preview.desktop",
                                "Name=Safari Technology Preview\nExec=stp %u\n");
        // Has to follow the writes, so that the shared entries reflect the folder as it is now.
        DesktopEntries::reloadShared();
        home_ = AppPaths::home();
    }
    void TearDown() override { DesktopEntries::reloadShared(); }

    // The root element declares the bookmark prefix that the entries use; without it the XML would
    // break the namespace rules.
    void writeStore(const QByteArray& bookmarks) {
        TestSupport::writeFile(
            RecentFiles::storePath(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
            "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n" +
                bookmarks + "</xbel>\n");
    }

    QList<SearchHit> run(const QString& query) {
        auto sink = std::make_shared<RecordingSink>();
        provider_.search(query, QueryMode::auto_, 11, sink);
        EXPECT_EQ(sink->deliveries().size(), 1);
        EXPECT_EQ(sink->finishes().size(), 1);
        // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a
        // value, so this keeps front() off an empty list.
        if (sink->deliveries().size() != 1 || sink->finishes().size() != 1) return {};
        EXPECT_EQ(sink->deliveries().front().token, 11u);
        EXPECT_EQ(sink->deliveries().front().providerID, QStringLiteral("recent"));
        EXPECT_EQ(sink->finishes().front().token, 11u);
        EXPECT_EQ(sink->finishes().front().providerID, QStringLiteral("recent"));
        return sink->deliveries().front().hits;
    }

    QString home_;
    // Declared before provider_, whose initializer uses it; members are built in this order.
    std::shared_ptr<RecordingWorkspace> workspace_ = std::make_shared<RecordingWorkspace>();
    RecentDocsProvider provider_{workspace_};
};

// Length counts visible characters, not UTF-16 units: e with U+0301 is two units but one
// character, so it is refused like a single s.
TEST_F(RecentDocsProviderTest, startsFromTwoCharactersInTheGeneralAndApplicationModes) {
    struct Row {
        const char* behaviour;
        QString text;
        QueryMode mode;
        bool handles;
    };
    const Row rows[] = {
        {"one character is too little", "s", QueryMode::auto_, false},
        {"a letter with a combining mark is one character", QStringLiteral("e\u0301"), QueryMode::auto_,
         false},
        {"two characters start it", "sa", QueryMode::auto_, true},
        {"the application mode too", "sa", QueryMode::apps, true},
        {"not in the file mode", "sa", QueryMode::files, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(provider_.canHandle(row.text, row.mode), row.handles) << row.behaviour;
    EXPECT_EQ(provider_.title(), QStringLiteral("Zuletzt geöffnet"));
}

// At most ten documents come back, so seite10 and seite11, the oldest of the best match, drop out.
// The first gets 4290, then one less per place down to 4281.
TEST_F(RecentDocsProviderTest, offersOnlyTheBestApplicationsDocumentsBelowItsScore) {
    QByteArray bookmarks;
    // Twelve documents of the best match (Safari, 4300), the newest first: day 20 down to day 9.
    for (int i = 0; i < 12; ++i) {
        const QString path =
            TestSupport::writeFile(home_ + QStringLiteral("/Dokumente/seite%1.html").arg(i), "x");
        bookmarks += bookmark(path, "safari", 20 - i);
    }
    // A document of the close second (the preview), newer than all: never offered.
    bookmarks += bookmark(TestSupport::writeFile(home_ + "/vorschau.html", "x"), "stp", 28);
    writeStore(bookmarks);

    const QList<SearchHit> hits = run("saf");
    ASSERT_EQ(hits.size(), 10);
    for (qsizetype j = 0; j < hits.size(); ++j) {
        EXPECT_EQ(hits.at(j).id, home_ + QStringLiteral("/Dokumente/seite%1.html").arg(j));
        EXPECT_EQ(hits.at(j).title, QStringLiteral("seite%1.html").arg(j));
        EXPECT_DOUBLE_EQ(hits.at(j).score, 4300 - 10 - static_cast<double>(j));
    }
    EXPECT_EQ(hits.front().subtitle, QStringLiteral("zuletzt in Safari · ~/Dokumente"));
    EXPECT_EQ(hits.front().providerID, QStringLiteral("recent"));
    EXPECT_EQ(hits.front().facets, QList<Facet>{Facet::content(Facet::Content::document)});

    hits.at(2).activate();
    ASSERT_EQ(workspace_->calls().size(), 1);
    EXPECT_EQ(workspace_->calls().front(),
              (RecordingWorkspace::Call{
                  RecordingWorkspace::Call::Kind::openWith, {hits.at(2).id}, "safari.desktop"}));
}

// With a home of /x/home the sibling folder is /x/homework. A plain prefix test would shorten it
// to ~work, so its full path has to stay.
TEST_F(RecentDocsProviderTest, subtitlesShortenOnlyTheHomeFolderItself) {
    // A sibling folder whose name begins with the home folder's name is not inside it.
    const QString sibling = TestSupport::writeFile(home_ + QStringLiteral("work/plan.txt"), "x");
    const QString inHome = TestSupport::writeFile(home_ + QStringLiteral("/brief.txt"), "x");
    writeStore(bookmark(sibling, "safari", 2) + bookmark(inHome, "safari", 1));
    const QList<SearchHit> hits = run("safari");
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits.at(0).subtitle, QStringLiteral("zuletzt in Safari · ") + home_ + QStringLiteral("work"));
    EXPECT_EQ(hits.at(1).subtitle, QStringLiteral("zuletzt in Safari · ~"));
    // Typing the whole name lifts the application to 5350, against 4300 for "saf"; the newest
    // document again sits 10 below.
    EXPECT_DOUBLE_EQ(hits.at(0).score, 5350 - 10);
}

// run() insists on one delivery and one finish even without hits. The last search uses the same
// provider, so a store that was missing at first must be picked up once it exists. It also shows
// that "zz" failed on the name, not on the list.
TEST_F(RecentDocsProviderTest, noMatchingApplicationOrNoListGivesAnEmptyDeliveryAndFinishes) {
    QFile::remove(RecentFiles::storePath());
    EXPECT_TRUE(run("saf").isEmpty());
    writeStore(bookmark(TestSupport::writeFile(home_ + "/a.txt", "x"), "safari", 1));
    EXPECT_TRUE(run("zz").isEmpty());
    EXPECT_EQ(run("saf").size(), 1);
}

} // namespace
