/*
 * Checks what surrounds the self-check's groups: the runner, the tail that judges the file index
 * by counting hits in folders, the blocking wait for one query, and small helpers for texts and
 * scratch folders. The tail tests describe a machine through an Environment whose callbacks write
 * into the fixture. The tail first asks about an empty test folder, then the application folders,
 * then the user folders, and the counts decide the failures, the blind flag and the health report.
 * Answers arrive on a later turn of the main loop, so results may be read only after waiting for
 * the completion.
 */
#include "App/Diagnostics/SelfCheck.h"
#include "Platform/Dispatch.h"
#include "doubles/Platform/FileIndex/FakeMetadataQuery.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using SelfCheck::Report;

// Answers each probe on a later turn of the main loop with the count scripted for its folder; records
// the folders asked and whether each existed when it was asked.
struct ScriptedProbe {
    QHash<QString, int> counts;
    // Answer for a folder without an entry in counts. With 0 the test folder passes as empty
    // without being listed.
    int fallback = 0;
    QStringList asked;
    QHash<QString, bool> existedWhenAsked;

    SelfCheck::CountProbe probe() {
        // The returned function points back at this object, which must therefore stay in place
        // while an environment uses it. The posted answer carries its own count and needs nothing
        // from here.
        return [this](const QString& scope, std::function<void(int)> completion) {
            asked << scope;
            // Noted at the moment of the question, because the tail removes its test folder later
            // and a look afterwards could not tell whether it had been there.
            existedWhenAsked.insert(scope, QFileInfo(scope).isDir());
            const int count = counts.value(scope, fallback);
            Dispatch::mainAsync([completion = std::move(completion), count] { completion(count); });
        };
    }
};

// The optional members keep "never called" apart from a real value: an unset blindFlag equals
// neither true nor false, so a tail that forgot to report it fails the comparison.
struct TailRun {
    std::optional<Report> report;
    int completions = 0;
    std::optional<bool> blindFlag;
    QStringList health;
};

// Lays out a private tree with a temporary folder, one application folder and two user folders, so
// the verdicts rest on files the test wrote and not on those of the machine.
class SelfCheckTail : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        temp = root.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temp);
        apps = root.filePath(QStringLiteral("apps"));
        documents = root.filePath(QStringLiteral("Dokumente"));
        downloads = root.filePath(QStringLiteral("Downloads"));
        for (const QString& folder : {apps, documents, downloads})
            QDir().mkpath(folder);
    }

    // The callbacks store into the fixture's run, so a test that goes through several rows resets
    // run before each one. The roots are left unset, with which the tail asks about every folder
    // named here. The building flag is captured by value, as the callback is used after this call
    // has returned.
    SelfCheck::Environment environment(bool building = false) {
        SelfCheck::Environment env;
        env.probe = probe.probe();
        env.tempFolder = temp;
        env.applicationFolders = {apps};
        env.userFolders = {documents, downloads};
        env.indexBuilding = [building] { return building; };
        env.setIndexBlind = [this](bool blind) { run.blindFlag = blind; };
        env.writeHealthReport = [this](const QStringList& lines) { run.health = lines; };
        return env;
    }

    // The start report stands for what the groups found earlier. It is shared because the tail
    // finishes only after its call has returned. A failed ASSERT here leaves just this helper and
    // not the test, so callers check run.report before they read it.
    void runTail(const SelfCheck::Environment& env, Report start = {}) {
        SelfCheck::runTail(env, std::make_shared<Report>(start), [this](const Report& r) {
            ++run.completions;
            run.report = r;
        });
        ASSERT_TRUE(TestSupport::waitUntil([this] { return run.completions > 0; }));
        Dispatch::pump(0.05, 0.01); // a second completion would show now
    }

    // Repeats the name the tail gives its test folder, process id included, for example
    // Tastlin-leertest-4711. The two must change together, or the scripted counts no longer reach
    // that folder.
    QString emptyFolder() const {
        return temp + QStringLiteral("/Tastlin-leertest-") + QString::number(::getpid());
    }

    QTemporaryDir root;
    QString temp, apps, documents, downloads;
    ScriptedProbe probe;
    TailRun run;
};

TEST_F(SelfCheckTail, OutcomeTable) {
    struct Row {
        const char* name;
        // In all three counts -1 means no answer in time, while 0 is an answer that found nothing.
        int empty;
        int applications;
        int user; // answer for each user folder
        bool filesOnDisk;
        bool building;
        QStringList failureStarts;
        bool blind;
    };
    const QString unusable = QStringLiteral("Der Ordner-Test ist unbrauchbar");
    const QString silent = QStringLiteral("Der Dateiindex antwortet gar nicht");
    const QString blindText = QStringLiteral("DATEIINDEX SIEHT NICHTS.");
    // The empty folder has to give 0 and the applications more than 0. User folders at 0 mean a
    // blind index only if a file really lies there and the index is not on its first build; an
    // answer of -1 is no proof of blindness. Where two findings apply, the unusable folder test is
    // named first.
    const std::vector<Row> rows{
        {"everything answers", 0, 12, 3, true, false, {}, false},
        {"nothing answers in time", -1, -1, -1, true, false, {unusable, silent}, false},
        {"the empty folder is reported full", 2, 12, 3, true, false, {unusable}, false},
        {"files on disk the index does not see", 0, 12, 0, true, false, {blindText}, true},
        {"empty user folders give no verdict", 0, 12, 0, false, false, {}, false},
        {"an index on its first build gives no verdict", 0, 12, 0, true, true, {}, false},
        {"no applications indexed", 0, 0, 3, true, false, {silent}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this reset the completion count of the row before would end the wait at once,
        // and the old report would be judged.
        run = {};
        probe = {};
        probe.counts = {{emptyFolder(), row.empty},
                        {apps, row.applications},
                        {documents, row.user},
                        {downloads, row.user}};
        // All rows share one tree, so a file left by an earlier row would turn the row with empty
        // user folders into a blind index.
        QFile::remove(documents + QStringLiteral("/brief.txt"));
        if (row.filesOnDisk) TestSupport::writeFile(documents + QStringLiteral("/brief.txt"), "Hallo");

        runTail(environment(row.building), Report{{QStringLiteral("frueher")}, {}});

        ASSERT_TRUE(run.report);
        EXPECT_EQ(run.completions, 1);
        QStringList failures = run.report->failures;
        ASSERT_FALSE(failures.isEmpty());
        EXPECT_EQ(failures.takeFirst(), QStringLiteral("frueher")); // the groups' findings stay in front
        ASSERT_EQ(failures.size(), row.failureStarts.size())
            << failures.join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < failures.size(); ++i)
            EXPECT_TRUE(failures.at(i).startsWith(row.failureStarts.at(i)));
        EXPECT_EQ(run.blindFlag, row.blind);
        ASSERT_EQ(run.health.size(), 6);
        // Both user folders give the same answer, so 3 adds up to 6. A folder that did not answer
        // adds 0 to the sum, whereas the lines for the applications and the test folder print the
        // -1 as it is.
        const int sum = row.user < 0 ? 0 : 2 * row.user;
        EXPECT_EQ(run.health.at(0), QStringLiteral("Programmordner:   ") + QString::number(row.applications) +
                                        QStringLiteral(" indizierte Objekte"));
        EXPECT_EQ(run.health.at(1),
                  QStringLiteral("Benutzerordner (Dokumente/Downloads): ") + QString::number(sum));
        EXPECT_EQ(run.health.at(2),
                  QStringLiteral("leeres Testverzeichnis (muss 0 sein): ") + QString::number(row.empty));
    }
}

TEST_F(SelfCheckTail, TheEmptyFolderExistsWhileProbedAndIsGoneAfterwards) {
    runTail(environment());
    ASSERT_FALSE(probe.asked.isEmpty());
    EXPECT_EQ(probe.asked.first(), emptyFolder());
    EXPECT_TRUE(probe.existedWhenAsked.value(emptyFolder()));
    EXPECT_FALSE(QFileInfo::exists(emptyFolder()));
    EXPECT_EQ(probe.asked.mid(1), (QStringList{apps, documents, downloads}));
}

TEST_F(SelfCheckTail, TheBlindMessageNamesTheFoldersAndSpansSixLines) {
    // Both user folders fall back to 0 hits. The file written to Downloads next is what turns
    // those zeros into the blind message.
    probe.counts = {{apps, 4}};
    TestSupport::writeFile(downloads + QStringLiteral("/setup.sh"), "#!/bin/sh\n");
    runTail(environment());
    ASSERT_TRUE(run.report);
    ASSERT_EQ(run.report->failures.size(), 1);
    const QStringList lines = run.report->failures.first().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines.at(0).contains(documents + QStringLiteral(" und ") + downloads));
    EXPECT_TRUE(lines.at(1).isEmpty());
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("Abhilfe: die Ordnerrechte pruefen")));
}

// The tail asks the index only about folders its roots can hold; a check left without any is skipped with
// its reason, and the health report says "nicht geprueft" for it.
TEST_F(SelfCheckTail, OnlyWhatTheRootsCanHoldIsJudged) {
    // Only named and never created: a root that holds none of the folders the tail would ask
    // about.
    const QString data = root.filePath(QStringLiteral("daten"));
    const QString onlyData = QStringLiteral("[\"") + data + QStringLiteral("\"]");
    const struct {
        const char* behaviour;
        QStringList roots;
        QStringList asked; // after the empty folder
        QStringList warnings;
        QString failureStart;
        QString applicationsLine;
        QString userLine;
    } rows[] = {
        {"a data tree only",
         {data},
         {},
         {"Dateiindex: nicht geprueft, ob der Index antwortet und ob er die Benutzerordner sieht — der "
          "Dateiindex erfasst nur " +
          onlyData + " und damit keinen Programmordner."},
         {},
         "Programmordner:   nicht geprueft",
         "Benutzerordner (Dokumente/Downloads): nicht geprueft"},
        {"applications without the user folders",
         {apps},
         {apps},
         {"Dateiindex: nicht geprueft, ob der Index die Benutzerordner sieht — der Dateiindex erfasst nur "
          "[\"" +
          apps + "\"] und damit keinen von ihnen."},
         {},
         "Programmordner:   12 indizierte Objekte",
         "Benutzerordner (Dokumente/Downloads): nicht geprueft"},
        {"one of the user folders",
         {apps, documents},
         {apps, documents},
         {},
         "DATEIINDEX SIEHT NICHTS. In " + documents + " findet",
         "Programmordner:   12 indizierte Objekte",
         "Benutzerordner (Dokumente): 0"},
    };
    // The file lies there in every row, yet the first two give no blind message, because their
    // roots do not reach Dokumente and it is never asked about. In the third row the index answers
    // 0 for it, which contradicts the disk.
    TestSupport::writeFile(documents + QStringLiteral("/brief.txt"), "Hallo");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.behaviour);
        run = {};
        probe = {};
        probe.counts = {{apps, 12}};
        SelfCheck::Environment env = environment();
        env.indexRoots = row.roots;
        runTail(env);
        ASSERT_TRUE(run.report);
        EXPECT_EQ(probe.asked.mid(1), row.asked);
        EXPECT_EQ(run.report->warnings, row.warnings);
        if (row.failureStart.isEmpty()) {
            EXPECT_TRUE(run.report->failures.isEmpty()) << run.report->failures.join('\n').toStdString();
            EXPECT_EQ(run.blindFlag, false);
        } else {
            ASSERT_EQ(run.report->failures.size(), 1);
            EXPECT_TRUE(run.report->failures.first().startsWith(row.failureStart))
                << run.report->failures.first().toStdString();
        }
        ASSERT_EQ(run.health.size(), 6);
        EXPECT_EQ(run.health.at(0), row.applicationsLine);
        EXPECT_EQ(run.health.at(1), row.userLine);
    }
}

TEST_F(SelfCheckTail, WithoutProbeTheCompletionStillComesOnce) {
    // No probe is set, so there is nothing to ask and the report has to come back exactly as it
    // went in.
    SelfCheck::Environment env;
    runTail(env, Report{{}, {QStringLiteral("w")}});
    EXPECT_EQ(run.completions, 1);
    EXPECT_EQ(run.report, (Report{{}, {QStringLiteral("w")}}));
}

TEST(SelfCheckRun, GroupsRunInOrderIntoOneReportBeforeTheTail) {
    // Without a probe the tail adds nothing, so the final report holds just what the three groups
    // wrote: two failures in their order and one warning.
    SelfCheck::Environment env;
    QStringList order;
    env.groups = {
        {1,
         [&](SelfCheck::Context& c) {
             order << "1";
             c.fail(QStringLiteral("eins"));
         }},
        {2,
         [&](SelfCheck::Context& c) {
             order << "2";
             c.warn(QStringLiteral("zwei"));
         }},
        {3,
         [&](SelfCheck::Context& c) {
             order << "3";
             c.fail(QStringLiteral("drei"));
         }},
    };
    std::optional<Report> report;
    int calls = 0;
    SelfCheck::run(env, [&](const Report& r) {
        ++calls;
        report = r;
    });
    // The groups have already run when the call returns; only the completion is put off.
    EXPECT_EQ(order, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(calls, 0); // the completion never comes on the caller's stack
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(report, (Report{{QStringLiteral("eins"), QStringLiteral("drei")}, {QStringLiteral("zwei")}}));
}

class BlockingWait : public ::testing::Test {};

TEST_F(BlockingWait, AnswerStopsTheQueryAndGivesTheCount) {
    FakeMetadataQuery query({QStringList{"/a", "/b", "/c"}, 20});
    EXPECT_EQ(SelfCheck::awaitCount(query, 5), 3);
    EXPECT_EQ(query.startCount(), 1);
    EXPECT_EQ(query.stopCount(), 1);
    Q_EMIT query.gatheringFinished(); // nothing of the wait is connected any more
    // A handler still connected would stop the query again and raise this to 2.
    EXPECT_EQ(query.stopCount(), 1);
}

TEST_F(BlockingWait, SilenceEndsInATimeOutWithTheQueryStopped) {
    FakeMetadataQuery query({std::nullopt, 0});
    EXPECT_EQ(SelfCheck::awaitCount(query, 0.2), std::nullopt);
    EXPECT_EQ(query.stopCount(), 1);
    // A finish signal after the time-out must meet no handler either, so the only stop remains the
    // one the time-out made.
    Q_EMIT query.gatheringFinished();
    EXPECT_EQ(query.stopCount(), 1);
}

TEST_F(BlockingWait, AnAnswerAfterTheDeadlineIsNotTaken) {
    FakeMetadataQuery query({QStringList{"/a"}, 400});
    EXPECT_EQ(SelfCheck::awaitCount(query, 0.1), std::nullopt);
    // The answer is due after 400 ms and the wait gives up after 100 ms. Running the loop for
    // another 0.5 s passes that moment, so a late delivery would show as a second stop.
    Dispatch::pump(0.5, 0.05);
    EXPECT_EQ(query.stopCount(), 1);
}

TEST(SelfCheckValues, MessageNotation) {
    EXPECT_EQ(SelfCheck::listText({}), QStringLiteral("[]"));
    EXPECT_EQ(SelfCheck::listText({"versamm", "2026"}), QStringLiteral("[\"versamm\", \"2026\"]"));
    EXPECT_EQ(SelfCheck::nestedListText({{"vorlagen"}}), QStringLiteral("[[\"vorlagen\"]]"));
    EXPECT_EQ(SelfCheck::nestedListText({{"a", "b"}, {"c"}}), QStringLiteral("[[\"a\", \"b\"], [\"c\"]]"));
    // The fraction is cut off toward zero and not rounded: 4100.9 gives 4100, and -3.7 gives -3
    // rather than -4.
    const std::vector<std::pair<double, const char*>> whole{
        {4100.9, "4100"}, {-3.7, "-3"}, {0.2, "0"}, {41.0, "41"}};
    for (const auto& [value, text] : whole)
        EXPECT_EQ(SelfCheck::wholeNumber(value), QString::fromLatin1(text));
    // Every digit of the value is kept, and a whole number still shows its fraction, so 3 is
    // written as 3.0.
    const std::vector<std::pair<double, const char*>> full{
        {3.0, "3.0"}, {2.5, "2.5"}, {0.1, "0.1"}, {-2.0, "-2.0"}, {40.89752406185838, "40.89752406185838"}};
    for (const auto& [value, text] : full)
        EXPECT_EQ(SelfCheck::fullNumber(value), QString::fromLatin1(text));
}

TEST(SelfCheckScratchFolder, NeverFollowsASymbolicLink) {
    QTemporaryDir root;
    const QString victim = root.filePath(QStringLiteral("opfer"));
    TestSupport::writeFile(victim + QStringLiteral("/wichtig.txt"), "bleibt");
    const QString path = root.filePath(QStringLiteral("Tastlin-optest-1"));
    ASSERT_TRUE(QFile::link(victim, path));

    // The path is a link to a folder with a file in it. Making the scratch folder must refuse it,
    // and removing may delete only the link, as following it would empty the other folder.
    EXPECT_FALSE(SelfCheck::makeScratchFolder(path));
    SelfCheck::removeScratchFolder(path);
    EXPECT_TRUE(QFileInfo::exists(victim + QStringLiteral("/wichtig.txt")));
    EXPECT_FALSE(QFileInfo(path).isSymLink());

    // A leftover plain folder is emptied and made anew; links inside it are removed, not followed.
    EXPECT_TRUE(SelfCheck::makeScratchFolder(path));
    ASSERT_TRUE(QFile::link(victim, path + QStringLiteral("/link")));
    EXPECT_TRUE(SelfCheck::makeScratchFolder(path));
    // Hidden files and broken links are left out by AllEntries alone; the two extra flags bring
    // them in, so a leftover link cannot be overlooked.
    EXPECT_TRUE(QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo::exists(victim + QStringLiteral("/wichtig.txt")));
}

} // namespace
