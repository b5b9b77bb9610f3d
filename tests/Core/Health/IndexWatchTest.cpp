// The index check: its verdict, the measurement with scripted probes, the count on disk over a fixture
// tree, the spacing of checks on an injected clock, the count probe and the health report.
#include "Core/Health/AppHealth.h"
#include "Core/Health/IndexWatch.h"
#include "Core/Health/SelfCheckProbe.h"
#include "Platform/Desktop/FileTransfer.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/MetadataQuery.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/FileIndex/FakeMetadataQuery.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The rows mark the borders of the verdict. With 200 on disk, 99 indexed is incomplete and 100,
// exactly half, is not. With 199 on disk even 0 indexed raises no alarm, and -1, the value for a
// probe that timed out, is never judged incomplete however much lies on disk.
TEST(IndexWatch, verdictAndSummaryLine) {
    const struct {
        int indexed, onDisk;
        bool incomplete;
        const char* line;
    } rows[] = {
        {50, 150, false, "50 im Index, 150 auf der Platte"},
        {99, 200, true, "99 im Index, 200 auf der Platte — UNVOLLSTAENDIG"},
        {100, 200, false, "100 im Index, 200 auf der Platte"},
        {-1, 5000, false, "-1 im Index, 5000 auf der Platte"},
        {0, 199, false, "0 im Index, 199 auf der Platte"},
        {100'000, 200'000, false, "100000 im Index, 200000 auf der Platte"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IndexWatch::isIncomplete(row.indexed, row.onDisk), row.incomplete) << row.line;
        EXPECT_EQ(IndexWatch::summaryLine(row.indexed, row.onDisk), QString::fromUtf8(row.line));
    }
}

TEST(IndexWatch, theFoldersAreTheChosenOneOrTheUsersMainFolders) {
    const QString home = AppPaths::home();
    {
        // The inner block ends the override before the next one begins, so the chosen folder
        // cannot leak into the second half.
        TestSupport::ScopedEnvironment chosen("TASTLIN_INDEX_ORDNER", "/srv/daten");
        EXPECT_EQ(IndexWatch::foldersFromEnvironment(), QStringList{"/srv/daten"});
    }
    // An empty value would measure the working folder; it counts as unset.
    TestSupport::ScopedEnvironment empty("TASTLIN_INDEX_ORDNER", "");
    // The expected list follows the order documents, desktop, downloads and not the order in the
    // file alone: $HOME is replaced, and the home's own Documents folder is put right behind the
    // configured Dokumente.
    TestSupport::writeFile(AppPaths::configHome() + QStringLiteral("/user-dirs.dirs"),
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                           "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    QDir().mkpath(home + QStringLiteral("/Documents"));
    EXPECT_EQ(
        IndexWatch::foldersFromEnvironment(),
        (QStringList{home + "/Dokumente", home + "/Documents", home + "/Schreibtisch", home + "/Downloads"}));
    // The file and the folder lie in the home that other tests use too, and left behind they would
    // change the default folders found there.
    QFile::remove(AppPaths::configHome() + QStringLiteral("/user-dirs.dirs"));
    QDir(home + QStringLiteral("/Documents")).removeRecursively();
}

TEST(IndexWatch, theCountOnDiskSkipsHiddenEntriesNeverFollowsLinksAndStopsAtTheLimit) {
    const QString root = AppPaths::home() + QStringLiteral("/Zaehlen");
    // Leftovers of an earlier run would change the counts below.
    FileTransfer::removeTree(root);
    const QString a = root + QStringLiteral("/a");
    TestSupport::writeFile(a + QStringLiteral("/eins.txt"), "1");
    TestSupport::writeFile(a + QStringLiteral("/Unterordner/zwei.txt"), "2");
    TestSupport::writeFile(a + QStringLiteral("/.versteckt"), "h");
    TestSupport::writeFile(a + QStringLiteral("/.git/objekte/x"), "h");
    // The link leads to the home folder, which contains this very tree. Following it would count
    // far more than the four entries, and could go round in circles.
    QFile::link(AppPaths::home(), a + QStringLiteral("/heimverweis"));
    const QString b = root + QStringLiteral("/b");
    for (int i = 0; i < 4; ++i)
        TestSupport::writeFile(b + QLatin1Char('/') + QString::number(i), "x");
    const QString file = TestSupport::writeFile(root + QStringLiteral("/datei"), "x");

    EXPECT_EQ(IndexWatch::countOnDisk({a}), 4); // eins.txt, Unterordner, zwei.txt, the link
    // Folder b adds its four files to the four entries of a.
    EXPECT_EQ(IndexWatch::countOnDisk({a, b}), 8);
    // Four entries come from a and only two more from b, so the limit applies to the running total
    // and not to each folder.
    EXPECT_EQ(IndexWatch::countOnDisk({a, b}, 6), 6) << "the limit holds across folders";
    EXPECT_EQ(IndexWatch::countOnDisk({a}, 2), 2);
    // A missing folder, a plain file and an empty path count as nothing. The empty one matters
    // because QDir takes an empty path as the working folder.
    EXPECT_EQ(IndexWatch::countOnDisk({root + QStringLiteral("/fehlt"), file, QString()}), 0);
}

// A probe the test answers by hand.
struct ScriptedProbes {
    // Requests in the order they were made, each with its scope and its callback. Answering does
    // not remove an entry, so indexes stay valid until a test clears the list.
    QList<std::pair<QString, std::function<void(int)>>> pending;
    // The returned function keeps a pointer to this object, which therefore has to outlive every
    // use of the probe.
    IndexWatch::CountProbe probe() {
        return [this](const QString& scope, std::function<void(int)> done) {
            pending.append({scope, std::move(done)});
        };
    }
    void answer(int index, int count) { pending.at(index).second(count); }
};

// Gives each check a folder with 250 files, a probe answered by hand and a clock that moves only
// when told to. With 250 on disk the count is above the smallest number that gets a verdict, and
// the border lies at 125 indexed objects.
class IndexWatchCheck : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = AppPaths::home() + QStringLiteral("/Messen");
        FileTransfer::removeTree(folder_);
        for (int i = 0; i < 250; ++i)
            TestSupport::writeFile(folder_ + QLatin1Char('/') + QString::number(i), "x");
        // The state of IndexWatch is not part of the fixture and would otherwise carry over from
        // one test to the next. The same holds for the two AppHealth values below, which get known
        // starting values so that a later change can be put down to the check.
        IndexWatch::resetState();
        IndexWatch::setServices({probes_.probe(), clock_, QStringList{folder_}});
        AppHealth::setIndexIncomplete(false);
        AppHealth::setIndexLine(QStringLiteral("noch nicht geprueft"));
    }
    void TearDown() override {
        // The installed probe points into this fixture, so it is taken out before the members are
        // destroyed.
        IndexWatch::setServices({});
        IndexWatch::resetState();
    }
    QString folder_;
    ScriptedProbes probes_;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(IndexWatchCheck, measureSumsTheProbesOrGivesNoVerdictAfterATimeOut) {
    std::optional<std::pair<int, int>> result;
    // Without folders there is nothing to wait for: the callback runs before measure() returns,
    // with -1 for the index and 0 for the disk.
    IndexWatch::measure({}, [&](int indexed, int onDisk) { result = {indexed, onDisk}; });
    EXPECT_EQ(result, (std::pair{-1, 0})) << "at once";

    // Two probe answers and the expected total: 3 and 4 make 7, while a single -1, whether first
    // or second, turns the whole index count into -1 instead of being added as a number.
    for (const auto& [first, second, expected] :
         {std::tuple{3, 4, 7}, std::tuple{-1, 4, -1}, std::tuple{4, -1, -1}}) {
        // Indexes 0 and 1 below refer to this round's probes, so those of the round before have to
        // go.
        probes_.pending.clear();
        result.reset();
        int calls = 0;
        // The second folder does not exist. It is still probed, but adds nothing to the disk
        // count, which stays at 250 even when the index gives no answer.
        IndexWatch::measure({folder_, folder_ + QStringLiteral("/fehlt")}, [&](int indexed, int onDisk) {
            result = {indexed, onDisk};
            ++calls;
        });
        ASSERT_EQ(probes_.pending.size(), 2);
        EXPECT_EQ(probes_.pending.at(1).first, folder_ + QStringLiteral("/fehlt"));
        probes_.answer(0, first);
        probes_.answer(1, second);
        // The result need not be there as soon as the second probe has answered, so the test waits
        // for it.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, (std::pair{expected, 250}));
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(IndexWatchCheck, checksAreSpacedAndNeverRunTwiceAtOnce) {
    int callbacks = 0;
    IndexWatch::checkIfDue([&] { ++callbacks; });
    EXPECT_TRUE(IndexWatch::running());
    // Adds 100 so that a callback from the refused check would be unmistakable in the final count
    // of 1.
    IndexWatch::checkIfDue([&] { callbacks += 100; });
    ASSERT_EQ(probes_.pending.size(), 1) << "a second check while one runs does nothing";
    // 100 of 250 is less than half, so this check ends with the incomplete verdict.
    probes_.answer(0, 100);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return callbacks > 0; }));
    // The condition is never true, so this simply keeps waiting for 0.05 seconds and gives an
    // unwanted second callback time to show up.
    TestSupport::waitUntil([] { return false; }, 0.05);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(IndexWatch::running());
    EXPECT_TRUE(AppHealth::indexIncomplete());
    EXPECT_EQ(AppHealth::indexLine(), QStringLiteral("100 im Index, 250 auf der Platte — UNVOLLSTAENDIG"));

    // The clock has not moved since the check completed, so this makes exactly 600 seconds. The
    // pause must be exceeded: 600 starts no probe, 601 does.
    clock_->advance(600);
    IndexWatch::checkIfDue([&] { ++callbacks; });
    EXPECT_EQ(probes_.pending.size(), 1) << "600 seconds after the last completion is not yet due";
    clock_->advance(1);
    IndexWatch::checkIfDue([&] { ++callbacks; });
    ASSERT_EQ(probes_.pending.size(), 2);
    // 200 of 250 is more than half. The new result has to clear the incomplete flag that the first
    // check set, and replace its line.
    probes_.answer(1, 200);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return callbacks == 2; }));
    EXPECT_FALSE(AppHealth::indexIncomplete());
    EXPECT_EQ(AppHealth::indexLine(), QStringLiteral("200 im Index, 250 auf der Platte"));
}

// A query that answers whenever the test says so, even after it was stopped.
class UnrulyQuery : public AbstractMetadataQuery {
public:
    // Starting and stopping are only counted. Nothing is gathered and nothing is held back after a
    // stop, so the probe itself has to cope with answers at the wrong moment.
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void answer(const QStringList& paths) { finishGathering(paths); }
    int starts = 0;
    int stops = 0;
};

TEST(SelfCheckProbe, answersExactlyOnceWithTheCountOrMinusOneAfterTheTimeOut) {
    UnrulyQuery* query = nullptr;
    // The query belongs to whoever called the factory. `query` is only a borrowed pointer to the
    // latest one, through which the test answers and reads the counters.
    const MetadataQueryFactory factory = [&] {
        auto made = std::make_unique<UnrulyQuery>();
        query = made.get();
        return made;
    };
    QList<int> answers;
    // The time-out of ten seconds is far longer than the test needs, so the answer given by hand
    // below decides.
    SelfCheck::probeSpotlight(
        QStringLiteral("/home/x/Dokumente"), [&](int count) { answers << count; }, factory, 10'000);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->searchScopes(), QStringList{"/home/x/Dokumente"});
    EXPECT_EQ(query->predicate(), Predicate::contentTypeTree(QStringLiteral("public.item")));
    EXPECT_EQ(query->starts, 1);
    // Three paths give the count 3, delivered before answer() returns, and the query is stopped
    // once.
    query->answer({"/a", "/b", "/c"});
    EXPECT_EQ(answers, QList<int>{3});
    EXPECT_EQ(query->stops, 1);

    // Silence: -1 once the time-out has passed; a gathering that ends later changes nothing, also when
    // the query announces it after being stopped (here right away, while the probe still exists).
    answers.clear();
    // The callback answers the query again while the probe is still reporting the time-out. A
    // probe that did not count itself as finished before calling back would add a 1 behind the -1.
    SelfCheck::probeSpotlight(
        QStringLiteral("/x"),
        [&](int count) {
            answers << count;
            query->answer({"/late"});
        },
        factory, 20);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answers.isEmpty(); }));
    TestSupport::waitUntil([] { return false; }, 0.05);
    EXPECT_EQ(answers, QList<int>{-1});

    // A scripted query that never answers in time, and one that answers at once.
    answers.clear();
    // The query is scripted with a delay of 200 against a time-out of 20, so this probe ends with
    // -1.
    SelfCheck::probeSpotlight(
        QStringLiteral("/y"), [&](int count) { answers << count; },
        [] {
            return std::make_unique<FakeMetadataQuery>(FakeMetadataQuery::Script{QStringList{"/y/1"}, 200});
        },
        20);
    SelfCheck::probeSpotlight(
        QStringLiteral("/z"), [&](int count) { answers << count; },
        [] {
            return std::make_unique<FakeMetadataQuery>(
                FakeMetadataQuery::Script{QStringList{"/z/1", "/z/2"}, 0});
        });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answers.size() == 2; }));
    // Long enough for the slow query's late answer to arrive, which must not add a third entry.
    // The probe for /z was started second but answers first, hence the order 2, -1.
    TestSupport::waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(answers, (QList<int>{2, -1}));
}

TEST(IndexWatch, measuresAgainstTheRealFileIndex) {
    const QString root = AppPaths::home() + QStringLiteral("/Indiziert");
    FileTransfer::removeTree(root);
    for (const char* name : {"a.txt", "b.pdf", "Ordner/c.txt", "Ordner/Tiefer/d.md", ".verborgen"})
        TestSupport::writeFile(root + QLatin1Char('/') + QLatin1String(name), "x");
    // Set before the options are built and the index is opened, so that the index covers the test
    // tree.
    TestSupport::ScopedEnvironment roots("TASTLIN_INDEX_ROOTS", QFile::encodeName(root));
    FileIndex::Options options = FileIndex::defaultOptions();
    // The tree does not change after this point, so one complete pass is enough. Waiting until the
    // index is idle makes sure that the pass has ended before anything is counted.
    options.watch = false;
    options.reportProgress = false;
    const std::shared_ptr<FileIndex> index = FileIndex::open(options);
    index->waitUntilIdle();
    // The probe shares ownership of the index and keeps it alive until the services are reset at
    // the end. No folders are installed because measure() is given its own.
    IndexWatch::setServices({[index](const QString& scope, std::function<void(int)> done) {
                                 SelfCheck::probeSpotlight(scope, std::move(done),
                                                           MetadataQuery::factory(index));
                             },
                             nullptr, std::nullopt});

    std::optional<std::pair<int, int>> result;
    // The two folders overlap on purpose. Each is counted on its own, so what lies in Ordner
    // enters both sums twice.
    IndexWatch::measure({root + QStringLiteral("/Ordner"), root}, [&](int indexed, int onDisk) {
        result = {indexed, onDisk};
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
    // Ordner holds c.txt, Tiefer and d.md; the whole tree six more items on disk, the hidden one only
    // in the index.
    EXPECT_EQ(result->second, 3 + 6);
    // Not an equality, because the index also holds the hidden file, which the disk count leaves
    // out.
    EXPECT_GE(result->first, result->second);
    IndexWatch::setServices({});
}

// Checks the report first as text and then as a written file. The flags it reads are shared by the
// whole process, so the test sets them itself and puts them back afterwards.
TEST(AppHealth, theReportHasItsSixHeaderLinesThenTheGivenOnes) {
    AppIdentity::overrideRunningAsApp(false);
    AppHealth::setFullDiskAccessMissing(false);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'786'364'523, Qt::UTC); // 2026-08-10T12:22:03Z
    const QStringList lines =
        AppHealth::reportText({"/Applications:   3 indizierte Objekte", ""}, when).split(u'\n');
    // Six header lines, the two given ones, and an empty piece that split() yields after the final
    // line feed. The second given line is empty as well and must not be dropped.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines.at(0), QStringLiteral("Tastlin Selbstauskunft 2026-08-10T12:22:03Z"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Bundle:     ?"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("Pfad:       /")));
    EXPECT_EQ(lines.at(3), QStringLiteral("PID:        ") + QString::number(::getpid()));
    EXPECT_EQ(lines.at(4), QStringLiteral("Vollzugriff: vorhanden"));
    EXPECT_EQ(lines.at(5), QStringLiteral("Bildschirmaufnahme: erlaubt"));
    EXPECT_EQ(lines.at(6), QStringLiteral("/Applications:   3 indizierte Objekte"));
    EXPECT_EQ(lines.at(7), QString());
    EXPECT_EQ(lines.at(8), QString()) << "one line feed after the last line";

    AppIdentity::overrideRunningAsApp(true);
    AppHealth::setFullDiskAccessMissing(true);
    // The second argument fills the line on screen recording, whereas the line on full access
    // follows the flag set just before. In the first half that argument was left out and the line
    // read "erlaubt".
    AppHealth::writeReport({"Ende"}, QStringLiteral("FEHLT"));
    QFile written(AppHealth::reportPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList stored = QString::fromUtf8(written.readAll()).split(u'\n');
    EXPECT_EQ(stored.at(1), QStringLiteral("Bundle:     de.korlumenwerk.Tastlin"));
    EXPECT_EQ(stored.at(4), QStringLiteral("Vollzugriff: FEHLT"));
    EXPECT_EQ(stored.at(5), QStringLiteral("Bildschirmaufnahme: FEHLT"));
    EXPECT_EQ(stored.at(6), QStringLiteral("Ende"));
    // The file must not be readable for the group or for others.
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    AppHealth::setFullDiskAccessMissing(false);
    AppIdentity::overrideRunningAsApp(std::nullopt);

    // A folder where the report belongs: nothing is written and nothing fails.
    QFile::remove(AppHealth::reportPath());
    QDir().mkpath(AppHealth::reportPath());
    AppHealth::writeReport({"x"});
    EXPECT_TRUE(QFileInfo(AppHealth::reportPath()).isDir());
    QDir(AppHealth::reportPath()).removeRecursively();
}

} // namespace
