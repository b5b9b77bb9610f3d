/*
 * Runs the numbered self-check groups directly and compares the failures and warnings they write
 * with expected texts. Most tests pick a few groups by number and change their surroundings in one
 * of two ways: a Seams value replaces a rule of the program, while an Environment supplies the
 * index queries, folders and waiting time. The catalogue tests run the whole list instead. Hot key
 * table, hot key backend, log capture and undo record are process-wide, so a test that sets one
 * also puts it back.
 */
#include "App/Diagnostics/SelfCheck.h"
#include "App/Diagnostics/SelfCheckQueries.h"
#include "App/Diagnostics/SelfCheckRanking.h"
#include "App/Diagnostics/SelfCheckServices.h"
#include "Core/Files/FileOperations.h"
#include "Core/Keys/HotKey.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Platform/Log.h"
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/FileIndex/FakeMetadataQuery.h"
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"
#include "support/KeyboardLayoutFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using SelfCheck::Report;

// Runs the groups the way the runner does, without the tail.
Report runGroups(const QList<SelfCheck::Group>& groups, SelfCheck::Environment env = {}) {
    // The groups all write into this one report, so their messages stand in the order the groups
    // ran. They also share one context, which lets a later group depend on what an earlier one
    // found: group 21 relies on this to know how group 20 ended.
    Report report;
    SelfCheck::Context context{report, env, std::nullopt};
    for (const SelfCheck::Group& group : groups)
        group.run(context);
    return report;
}

// Keeps the order of the catalogue, not that of the numbers asked for. A number that no group
// carries is dropped without a word, so a mistyped one gives an empty run without findings, which
// a test expecting no failures would accept.
QList<SelfCheck::Group> only(const QList<SelfCheck::Group>& groups, std::initializer_list<int> numbers) {
    QList<SelfCheck::Group> chosen;
    for (const SelfCheck::Group& group : groups)
        if (std::find(numbers.begin(), numbers.end(), group.number) != numbers.end()) chosen << group;
    return chosen;
}

TEST(SelfCheckCatalogue, EveryGroupRunsOnceInItsOrder) {
    QList<int> numbers;
    for (const SelfCheck::Group& group : SelfCheck::defaultEnvironment().groups)
        numbers << group.number;
    // Comparing whole lists catches a group that is absent, doubled or out of place alike. A new
    // group at the end needs the bound raised here.
    QList<int> expected;
    for (int n = 1; n <= 70; ++n)
        expected << n;
    EXPECT_EQ(numbers, expected);
}

TEST(SelfCheckCatalogue, TheProgramsOwnRulesPassEveryGroupOnEveryLayout) {
    // Without a live index the two waiting groups can only warn; every rule of the program must hold.
    for (const char* layout : {"us", "de", "fr"}) {
        SCOPED_TRACE(layout);
        ScopedKeyboardLayout keyboard(QString::fromLatin1(layout));
        // Made anew for each layout, so the check for an empty folder below cannot be upset by
        // what an earlier layout left.
        QTemporaryDir temp;
        SelfCheck::Environment env;
        env.tempFolder = temp.path();
        const Report report = runGroups(SelfCheck::defaultEnvironment().groups, env);
        EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char('\n')).toStdString();
        // A ranking check that wrote its scores to disk would show here, under its own store name
        // or as frecency.json.
        EXPECT_FALSE(QFileInfo::exists(AppPaths::dataFile(SelfCheckRanking::frecencyStoreName)));
        EXPECT_FALSE(QFileInfo::exists(AppPaths::dataFile(QStringLiteral("frecency.json"))));
        EXPECT_TRUE(QDir(temp.path()).isEmpty()) << "the file-operation folder is removed again";
    }
}

// Group 49 runs real file operations, and the last operation is kept in one process-wide place.
// The record set here must come out of the run unchanged, or a self-test would take away the
// user's undo.
TEST(SelfCheckCatalogue, TheFileOperationCheckKeepsTheUsersUndoRecord) {
    QTemporaryDir temp;
    const CompletedOperation record{FileOperation::copy,
                                    {"/home/u/a.txt"},
                                    {"/home/u/Ablage/a.txt"},
                                    QDateTime::fromSecsSinceEpoch(1700000000)};
    FileOperations::setLastOperation(record);
    SelfCheck::Environment env;
    env.tempFolder = temp.path();
    EXPECT_TRUE(runGroups(only(SelfCheckServices::groups(), {49}), env).failures.isEmpty());
    EXPECT_EQ(FileOperations::lastOperation(), record);
    // Cleared by hand, since the record would otherwise be visible to the tests that follow in
    // this process.
    FileOperations::setLastOperation(std::nullopt);

    // Neither part of this path exists under the temporary folder, so the group cannot lay out its
    // files there. It must report that as its one failure and not carry on without them.
    env.tempFolder = temp.filePath("fehlt/auch");
    EXPECT_EQ(runGroups(only(SelfCheckServices::groups(), {49}), env).failures,
              QStringList{"Dateioperation: Testaufbau ließ sich nicht anlegen"});
}

TEST(SelfCheckKeycaps, ALetterOnAnotherKeyIsNamed) {
    struct Row {
        const char* layout;
        KeyCombo combo;
        QStringList failures;
    };
    // A key code names a position on the keyboard, not a letter. Code 6 carries z on the us layout
    // and y on the de one, so the same Strg+Z passes the first row and fails the second; on de the
    // z sits on code 16. In the second number 0x100 is Strg, and 0x300 adds 0x200 for Umschalt.
    const std::vector<Row> rows{
        {"us", {6, 0x100, "Strg+Z"}, {}},
        {"de",
         {6, 0x100, "Strg+Z"},
         {"Kuerzel: \"Rueckgaengig\" zeigt Strg+Z, liegt aber auf der Taste \"y\" — auf dieser Tastatur ist "
          "das eine "
          "andere Taste als die angezeigte"}},
        {"de", {16, 0x300, "Strg+Umschalt+Z"}, {}},
        {"de", {96, 0x100, "Strg+F5"}, {}},      // a function key shows no letter
        {"de", {18, 0x100, "Strg+1"}, {}},       // nor does a digit
        {"de", {49, 0x800, "Alt+Leertaste"}, {}} // nor a named key
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.layout) + " " + row.combo.display.toStdString());
        ScopedKeyboardLayout keyboard(QString::fromLatin1(row.layout));
        Report report;
        SelfCheck::Environment env;
        SelfCheck::Context context{report, env, std::nullopt};
        // The label is handed over with its quotation marks because the message shows it as it is:
        // Kuerzel: "Rueckgaengig" zeigt Strg+Z.
        SelfCheckRanking::keycapMismatch(context, row.combo, "\"Rueckgaengig\"");
        EXPECT_EQ(report.failures, row.failures);
    }
}

// A broken piece put in through a seam must show with its group's own message.
TEST(SelfCheckCatalogue, BrokenRulesAreNamed) {
    // The failures are those a run has to begin with. Further messages from the same groups are
    // not compared, so a row can stay short even when its broken rule trips several checks.
    struct Row {
        const char* name;
        QList<SelfCheck::Group> groups;
        QStringList failures;
    };
    // Two wrong answers and silence for the rest. 2+2 gives 5, the unfinished 1. is accepted
    // although it must give nothing, and every other expression comes back empty, which the
    // messages print as 'nil'.
    SelfCheckQueries::Seams lenientCalculator = SelfCheckQueries::Seams::standard();
    lenientCalculator.evaluate = [](const QString& text) -> std::optional<QString> {
        if (text == QStringLiteral("1.")) return QStringLiteral("1");
        if (text == QStringLiteral("2+2")) return QStringLiteral("5");
        return std::nullopt;
    };
    // Looks for the last pattern element anywhere in the folder's own name. Vorlagen_Backup
    // becomes vorlagen_backup, which contains vorlagen, so a folder is accepted that only begins
    // like the one asked for.
    SelfCheckQueries::Seams substringFolders = SelfCheckQueries::Seams::standard();
    substringFolders.folderAccepts = [](const QStringList& pattern, const QString& folder) {
        return folder.section(QLatin1Char('/'), -1).toLower().contains(pattern.last());
    };
    // Both arguments are ignored, so a marker on the clipboard content can no longer keep an entry
    // from being recorded.
    SelfCheckQueries::Seams recordsEverything = SelfCheckQueries::Seams::standard();
    recordsEverything.shouldRecord = [](const QStringList&, const std::optional<QString>&) { return true; };
    // Only the text 0 is answered differently; everything else still reaches the program's own
    // parser. The message of group 38 can therefore come only from the zero case, where minutes(0)
    // stands in place of invalid("0").
    SelfCheckServices::Seams zeroMinutes = SelfCheckServices::Seams::standard();
    zeroMinutes.parseKeepAwake = [](const QString& text) {
        return text == QStringLiteral("0") ? Caffeine::Intent::minutes(0) : Caffeine::parse(text);
    };
    // Status -128, the cancel, is the one failed lookup that still gets no new key. The four
    // others named in the matching row do, and a new key there would replace the old one and cost
    // the whole history.
    SelfCheckServices::Seams newKeyWhenLocked = SelfCheckServices::Seams::standard();
    newKeyWhenLocked.mayCreateKey = [](int status) { return status != -128; };
    // Wrong in both directions: Xorg is no longer in the set and may be ended, while gedit, an
    // ordinary program, is now refused. Group 30 has to notice each kind.
    SelfCheckServices::Seams nothingProtected = SelfCheckServices::Seams::standard();
    nothingProtected.protectedProcesses = []() -> const QSet<QString>& {
        // The seam returns a reference, so the set must outlive the call; a plain local would
        // leave the reference dangling.
        static const QSet<QString> names{QStringLiteral("systemd"), QStringLiteral("gedit")};
        return names;
    };

    const std::vector<Row> rows{
        {"a calculator that takes a trailing point and miscounts",
         only(SelfCheckQueries::groups(lenientCalculator), {2, 3}),
         {"Rechner: '2+2' ergab '5' statt '4'", "Rechner: '10/4' ergab 'nil' statt '2.5'",
          "Rechner: '(3+4)*2' ergab 'nil' statt '14'", "Rechner: '2^10' ergab 'nil' statt '1024'",
          "Rechner: '-5+3' ergab 'nil' statt '-2'", "Rechner: '7,5*2' ergab 'nil' statt '15'",
          "Rechner: '10%3' ergab 'nil' statt '1'", "Rechner: unvollstaendiges '1.' lieferte '1'"}},
        {"a folder pattern matched as a substring",
         only(SelfCheckQueries::groups(substringFolders), {17}),
         {"Ordnerfilter: 'vorlagen/' auf Ordner 'Vorlagen_Backup' ergab Treffer — erwartet war das "
          "Gegenteil"}},
        {"exclusions that exclude nothing",
         only(SelfCheckQueries::groups(recordsEverything), {22}),
         {"Zwischenablage: Marker 'org.nspasteboard.TransientType' wurde NICHT beachtet"}},
        {"zero minutes read as a duration",
         only(SelfCheckServices::groups(zeroMinutes), {38}),
         {"Wach halten: '0' ergab minutes(0) statt invalid(\"0\")"}},
        {"a new key for every failed lookup but a cancel",
         only(SelfCheckServices::groups(newKeyWhenLocked), {29}),
         {"Zwischenablage: bei 'Schluesselbund gesperrt' wuerde ein NEUER Schluessel angelegt — das loescht "
          "den alten "
          "und damit die gesamte Historie",
          "Zwischenablage: bei 'Anmeldung fehlgeschlagen' wuerde ein NEUER Schluessel angelegt — das loescht "
          "den alten "
          "und damit die gesamte Historie",
          "Zwischenablage: bei 'Schluesselbund nicht verfuegbar' wuerde ein NEUER Schluessel angelegt — das "
          "loescht den "
          "alten und damit die gesamte Historie",
          "Zwischenablage: bei 'Eintrag unlesbar' wuerde ein NEUER Schluessel angelegt — das loescht den "
          "alten und damit "
          "die gesamte Historie"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Report report = runGroups(row.groups);
        // The first messages, in the order found.
        EXPECT_EQ(report.failures.mid(0, row.failures.size()), row.failures);
    }

    // Kept out of the table because its last message is compared only by its opening words. The
    // size is asserted first, as first() and last() need a list that is not empty. The names that
    // lost their protection are reported before the ordinary program that gained it.
    const Report processes = runGroups(only(SelfCheckServices::groups(nothingProtected), {30}));
    ASSERT_EQ(processes.failures.size(), 5);
    EXPECT_EQ(processes.failures.first(),
              QStringLiteral("Prozesse: 'Xorg' duerfte beendet werden — das beendet die Sitzung des Nutzers, "
                             "nicht sein Problem"));
    EXPECT_TRUE(processes.failures.last().startsWith(
        QStringLiteral("Prozesse: ein gewoehnliches Programm wird abgelehnt")));
}

// The two live groups against scripted index answers.
TEST(SelfCheckLiveGroups, CounterCheckDecidesTheNullCase) {
    struct Row {
        const char* name;
        std::optional<int> applications; // none: silent
        std::optional<int> nonsense;
        QStringList failures;
        QStringList warnings;
        // How many queries the two groups took from the factory: 2 when the nonsense pattern was
        // asked as well, 1 when the counter-check already ended the matter.
        int queries;
    };
    // Group 20 is the counter-check and must find application folders; group 21 then expects a
    // nonsense pattern to find none. That zero proves something only after a hit in group 20,
    // since an index that finds nothing at all would give 0 too. Silence is a warning, a wrong
    // count a failure.
    const std::vector<Row> rows{
        {"both answer as they should", 7, 0, {}, {}, 2},
        {"silence skips the null case",
         std::nullopt,
         0,
         {},
         {"Ordnerfilter: der Dateiindex hat die Gegenprobe nicht rechtzeitig beantwortet — der Schutz vor "
          "einem leeren "
          "searchScopes bleibt bei diesem Start ungeprueft."},
         1},
        {"an empty counter-check skips the null case",
         0,
         0,
         {"Ordnerfilter: die Gegenprobe misslang — ein LEERER searchScopes lieferte 0 Treffer. Damit ist der "
          "Schutz "
          "darunter unbelegt, nicht bestanden."},
         {},
         1},
        {"the nonsense pattern finds folders",
         7,
         3,
         {"Ordnerfilter: das Unsinnsmuster fand 3 Ordner — der Nullfall ist damit nicht geprueft"},
         {},
         2},
        {"the null case stays silent",
         7,
         std::nullopt,
         {},
         {"Ordnerfilter: der Dateiindex hat das Unsinnsmuster nicht rechtzeitig beantwortet."},
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int made = 0;
        SelfCheck::Environment env;
        // The rows with a silent query wait this time out in full, so it is short, yet well above
        // the 10 ms after which the scripted answers come.
        env.waitSeconds = 0.2;
        env.queryFactory = [&]() -> std::unique_ptr<AbstractMetadataQuery> {
            // Queries are told apart only by their order: the first gets the applications count,
            // any later one the nonsense count. Groups 20 and 21 must therefore run in that order.
            const std::optional<int> count = made++ == 0 ? row.applications : row.nonsense;
            // Left unset, this makes the fake stay silent, whereas a count of 0 becomes an empty
            // list, which is an answer without hits. A count of 3 becomes /p/0, /p/1 and /p/2.
            std::optional<QStringList> answer;
            if (count) {
                answer = QStringList();
                for (int i = 0; i < *count; ++i)
                    answer->append(QStringLiteral("/p/") + QString::number(i));
            }
            return std::make_unique<FakeMetadataQuery>(FakeMetadataQuery::Script{answer, 10});
        };
        const Report report = runGroups(only(SelfCheckQueries::groups(), {20, 21}), env);
        EXPECT_EQ(report.failures, row.failures);
        EXPECT_EQ(report.warnings, row.warnings);
        EXPECT_EQ(made, row.queries);
    }
}

// Groups 5, 12 and 14 hand their predicates to the index; one it refuses fails the group that made it.
TEST(SelfCheckIndexGroups, APredicateTheIndexRefusesFailsItsGroup) {
    // Goes by the written form of the predicate, so a combined query is refused as soon as one
    // part of it mentions the modification date. An empty result means the predicate is taken.
    const auto datesRefused = [](const Predicate& p) -> std::optional<QString> {
        if (p.formatText().contains(QStringLiteral("kMDItemContentModificationDate")))
            return QStringLiteral("Datum ohne Zahlenwert");
        return std::nullopt;
    };
    const auto allRefused = [](const Predicate&) -> std::optional<QString> {
        return QStringLiteral("Bedingung unbekannter Art 9");
    };
    // The failures field is the full number of messages, while first holds only those compared
    // word for word. With everything refused nine messages are expected and one is spelled out.
    const struct {
        const char* name;
        std::function<std::optional<QString>(const Predicate&)> refuse;
        int failures;
        QStringList first;
    } rows[] = {
        {"every predicate taken", nullptr, 0, {}},
        {"date predicates refused",
         datesRefused,
         2,
         {"Datumsfilter: der Dateiindex nimmt das Praedikat fuer '2017-03-16' nicht an — Datum ohne "
          "Zahlenwert",
          "Datumsfilter: der Dateiindex nimmt das Praedikat der kombinierten Abfrage nicht an — Datum ohne "
          "Zahlenwert"}},
        {"everything refused",
         allRefused,
         9,
         {"Mehrwortsuche: der Dateiindex nimmt das Praedikat fuer 'versamm' nicht an — Bedingung unbekannter "
          "Art 9"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int made = 0;
        SelfCheck::Environment env;
        env.queryFactory = [&]() -> std::unique_ptr<AbstractMetadataQuery> {
            // Each predicate costs one query, taken or not, so the count is 9 in every row. A
            // group that stopped at its first refusal would show up as a smaller number.
            ++made;
            return std::make_unique<FakeMetadataQuery>(
                FakeMetadataQuery::Script{QStringList(), 0, row.refuse});
        };
        const Report report = runGroups(only(SelfCheckQueries::groups(), {5, 12, 14}), env);
        EXPECT_EQ(made, 9) << "seven predicates of group 5, one each of 12 and 14";
        EXPECT_EQ(report.failures.size(), row.failures) << report.failures.join('\n').toStdString();
        // The size check above does not end the test when it fails, so the loop also stops at the
        // end of the shorter list to keep at() within range.
        for (qsizetype i = 0; i < row.first.size() && i < report.failures.size(); ++i)
            EXPECT_EQ(report.failures.at(i), row.first.at(i));
    }
}

// With no predicate for the folder filter, group 21 has nothing to ask and must fail, because a
// check that was never made would otherwise look like a pass. The factory still answers with one
// hit so that the counter-check of group 20 succeeds and the null case is reached.
TEST(SelfCheckLiveGroups, TheNullCaseFailsWithoutAFolderPredicate) {
    SelfCheckQueries::Seams seams = SelfCheckQueries::Seams::standard();
    seams.folderPredicate = [](const PathFilter&) { return std::optional<Predicate>(); };
    SelfCheck::Environment env;
    env.waitSeconds = 0.5;
    env.queryFactory = [] {
        return std::make_unique<FakeMetadataQuery>(FakeMetadataQuery::Script{QStringList{"/a.desktop"}, 0});
    };
    const Report report = runGroups(only(SelfCheckQueries::groups(seams), {20, 21}), env);
    EXPECT_EQ(report.failures, QStringList{"Ordnerfilter: das Unsinnsmuster ergab gar kein Praedikat — der "
                                           "Nullfall ist damit nicht geprueft"});
}

TEST(SelfCheckLiveGroups, AnEmptyAnswerDuringTheFirstBuildIsAskedAgain) {
    int made = 0;
    SelfCheck::Environment env;
    env.waitSeconds = 5;
    // The first query raises the counter to 1 and finds nothing, but 1 < 2 still means the index
    // is being built, so the group asks again. The second query raises it to 2, which ends the
    // build, and returns one application. Without this callback the first empty answer would be a
    // failure.
    env.indexBuilding = [&] { return made < 2; };
    env.queryFactory = [&]() -> std::unique_ptr<AbstractMetadataQuery> {
        ++made;
        return std::make_unique<FakeMetadataQuery>(FakeMetadataQuery::Script{
            made < 2 ? QStringList() : QStringList{"/usr/share/applications/a.desktop"}, 0});
    };
    const Report report = runGroups(only(SelfCheckQueries::groups(), {20}), env);
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(made, 2);
}

// Roots that hold no application folder (a benchmark's data tree) leave the counter-check nothing to find:
// it is skipped and says why, instead of failing the self-test.
TEST(SelfCheckLiveGroups, TheCounterCheckJudgesOnlyWhatTheIndexCanHold) {
    const QString apps = QStringLiteral("/usr/share/applications");
    // A root counts if it contains the application folder or lies inside it, as /usr/share and
    // /usr/share/applications/extra do. /usr/share/applications-alt shares only its leading
    // characters, so the comparison has to respect the path separator. Unset roots set no limit.
    // In the last row neither group asks the index, and one warning speaks for both.
    const struct {
        const char* behaviour;
        std::optional<QStringList> roots;
        int asked;
        QStringList warnings;
    } rows[] = {
        {"no roots named", std::nullopt, 2, {}},
        {"a root holds the application folder", QStringList{QStringLiteral("/usr/share")}, 2, {}},
        {"a root inside the application folder", QStringList{apps + QStringLiteral("/extra")}, 2, {}},
        {"only a data tree",
         QStringList{QStringLiteral("/srv/daten"), QStringLiteral("/usr/share/applications-alt")},
         0,
         {"Ordnerfilter: die Gegenprobe wurde uebersprungen — der Dateiindex erfasst nur [\"/srv/daten\", "
          "\"/usr/share/applications-alt\"] und damit keinen Programmordner. Der Schutz vor einem leeren "
          "searchScopes bleibt bei diesem Start ungeprueft."}},
    };
    for (const auto& row : rows) {
        int asked = 0;
        SelfCheck::Environment env;
        env.waitSeconds = 5;
        env.applicationFolders = {apps};
        env.indexRoots = row.roots;
        env.queryFactory = [&]() -> std::unique_ptr<AbstractMetadataQuery> {
            // The first query finds a program and satisfies the counter-check, the second finds
            // nothing and satisfies the null case. Whenever the groups do ask, they pass, so a
            // warning can come only from the roots.
            ++asked;
            return std::make_unique<FakeMetadataQuery>(FakeMetadataQuery::Script{
                asked == 1 ? QStringList{apps + QStringLiteral("/a.desktop")} : QStringList(), 0});
        };
        const Report report = runGroups(only(SelfCheckQueries::groups(), {20, 21}), env);
        EXPECT_TRUE(report.failures.isEmpty()) << row.behaviour << report.failures.join('\n').toStdString();
        EXPECT_EQ(report.warnings, row.warnings) << row.behaviour;
        EXPECT_EQ(asked, row.asked) << row.behaviour;
    }
}

// The same notation stands in the messages of group 38, for example minutes(0) statt invalid("0"),
// so changing it here changes those texts too.
TEST(SelfCheckIntentText, WrittenAsTheMessagesShowThem) {
    using I = Caffeine::Intent;
    EXPECT_EQ(SelfCheckServices::intentText(I::minutes(30)), QStringLiteral("minutes(30)"));
    EXPECT_EQ(SelfCheckServices::intentText(I::invalid(QStringLiteral("abc"))),
              QStringLiteral("invalid(\"abc\")"));
    EXPECT_EQ(SelfCheckServices::intentText(I::toggle()), QStringLiteral("toggle"));
    EXPECT_EQ(SelfCheckServices::intentText(I::endlessSystem()), QStringLiteral("endlessSystem"));
}

} // namespace

namespace {

// Builds one table entry in the nested form the hot key lookup reads: the parameters sit in a list
// inside a map under "value". Key code and flags are its second and third element, and their order
// counts.
QVariantMap shortcutEntry(qlonglong keyCode, qlonglong flags) {
    return {{QStringLiteral("enabled"), true},
            {QStringLiteral("value"),
             QVariantMap{{QStringLiteral("parameters"), QVariantList{qlonglong(32), keyCode, flags}}}}};
}

TEST(SelfCheckHotkeys, TheDesktopsTableAndTheGrabs) {
    // Warnings are only counted and failures compared by their opening words, so the explanation
    // behind them can be reworded without touching the rows.
    struct Row {
        const char* name;
        QVariantMap table;
        QStringList failures;
        qsizetype warnings;
    };
    const QString windowMenu = QStringLiteral("org.gnome.desktop.wm.keybindings/activate-window-menu");
    // Key 49 with 0x80000 is Alt+Leertaste, which the groups look for; without it they warn once.
    // Key 80 with 0x1E0000 has four modifier bits set, the four named in the message, and stands
    // for a combination expected to be free, so a table that lists it is a failure.
    const std::vector<Row> rows{
        {"Alt+Leertaste held by the window menu", {{windowMenu, shortcutEntry(49, 0x80000)}}, {}, 0},
        {"no shortcut on the space bar", {}, {}, 1},
        {"a table that claims everything",
         {{windowMenu, shortcutEntry(49, 0x80000)}, {QStringLiteral("x/alles"), shortcutEntry(80, 0x1E0000)}},
         {"Systemkurzbefehle: Strg+Alt+Umschalt+Super+F19 wurde als belegt gemeldet"},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemHotkeys::setTableSource([&row] { return std::optional<QVariantMap>(row.table); });
        const Report report = runGroups(only(SelfCheckServices::groups(), {23, 24, 25}));
        // The source is process-wide and refers to this round's row. It is taken out straight
        // after the run, before the assertion below can leave the test early.
        SystemHotkeys::setTableSource(nullptr);
        ASSERT_EQ(report.failures.size(), row.failures.size());
        for (qsizetype i = 0; i < row.failures.size(); ++i)
            EXPECT_TRUE(report.failures.at(i).startsWith(row.failures.at(i)))
                << report.failures.at(i).toStdString();
        EXPECT_EQ(report.warnings.size(), row.warnings);
    }
    // A session without a desktop of its own (openbox, i3) has no table: nothing to find on the space
    // bar, and nothing to warn about.
    SystemHotkeys::setTableSource([] { return std::optional<QVariantMap>(); });
    // No table at all is not the same as the empty table of the second row above: that one draws a
    // warning, this one must not.
    const Report withoutTable = runGroups(only(SelfCheckServices::groups(), {23, 24, 25}));
    SystemHotkeys::setTableSource(nullptr);
    EXPECT_TRUE(withoutTable.failures.isEmpty());
    EXPECT_TRUE(withoutTable.warnings.isEmpty()) << withoutTable.warnings.join('\n').toStdString();
}

// Puts a fake backend behind HotKey for the length of one test, so no key is grabbed on a real
// display. GoogleTest builds a new fixture for each test, which gives each one a fresh fake
// without earlier grabs. The fixture keeps its own pointer so that a test can prepare the fake and
// look into it afterwards.
class SelfCheckGrabs : public ::testing::Test {
protected:
    void SetUp() override { HotKey::setBackend(grabs); }
    void TearDown() override { HotKey::setBackend(nullptr); }
    std::shared_ptr<FakeGlobalHotKeys> grabs = std::make_shared<FakeGlobalHotKeys>();
};

TEST_F(SelfCheckGrabs, ThreeRegisterTheDuplicateIsRefusedAndAllAreReleased) {
    QStringList log;
    Log::setCapture([&](const QString& line) { log << line; });
    const Report report = runGroups(only(SelfCheckServices::groups(), {42}));
    // The capture refers to the local list, so it is removed before the checks, one of which reads
    // that list.
    Log::setCapture({});
    EXPECT_TRUE(log.isEmpty()) << "the intended refusal is no failure: " << log.join('\n').toStdString();
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join('\n').toStdString();
    EXPECT_TRUE(report.warnings.isEmpty());
    // Both sides are looked at: the backend's grabs and HotKey's own registry. A key released in
    // only one of them would stay taken, or stay listed without a grab.
    EXPECT_TRUE(grabs->grabs.empty());
    EXPECT_TRUE(HotKey::registry().empty());
}

TEST_F(SelfCheckGrabs, AKeyHeldElsewhereIsCounted) {
    // F17 (X keycode 195) with Super+Alt+Umschalt, taken by another program.
    grabs->heldElsewhere.insert({195, static_cast<std::uint16_t>(0x40 | 0x08 | 0x01)});
    const Report report = runGroups(only(SelfCheckServices::groups(), {42}));
    EXPECT_EQ(
        report.failures,
        QStringList{
            "Kuerzel: nur 2 von 3 liessen sich registrieren — ab dem zweiten schlaegt es fehl, und genau "
            "das faellt im Betrieb nicht auf"});
    // The two keys that did register have to be released as well, although the group ended with a
    // failure.
    EXPECT_TRUE(HotKey::registry().empty());
}

// The backend says why in English for the log; the report gives the reason in German.
TEST_F(SelfCheckGrabs, WithoutAnXServerTheGrabsAreNotTriedAndTheReportSaysWhyInGerman) {
    const struct {
        const char* behaviour;
        QByteArray sessionType;
        QString warning;
    } rows[] = {
        {"no display", "x11",
         "Kuerzel: die globalen Kuerzel wurden nicht ausprobiert — ohne erreichbare X11-Anzeige lassen sich "
         "keine globalen Kuerzel registrieren"},
        {"a Wayland session", "wayland",
         "Kuerzel: die globalen Kuerzel wurden nicht ausprobiert — unter Wayland gibt es keine globalen "
         "Kuerzel"},
    };
    // The same backend failure serves both rows, so the differing German reasons can come only
    // from the session type.
    grabs->openFailure = QStringLiteral("global hot keys are unavailable without an X11 display");
    for (const auto& row : rows) {
        TestSupport::ScopedEnvironment session("XDG_SESSION_TYPE", row.sessionType);
        // Overridden in every row as well, so that a Wayland session on the machine running the
        // tests does not decide the outcome.
        TestSupport::ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray());
        const Report report = runGroups(only(SelfCheckServices::groups(), {42}));
        EXPECT_TRUE(report.failures.isEmpty()) << row.behaviour;
        EXPECT_EQ(report.warnings, QStringList{row.warning}) << row.behaviour;
    }
}

} // namespace
