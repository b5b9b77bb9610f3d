/*
 * Runs the service modes and checks their printed lines and exit status, mostly by calling a
 * mode's run() in this process and at the end by starting the program itself. A test first
 * prepares what the mode reads, such as the clipboard store, settings, hot key backend, index
 * services or files in the test home, then installs Printed and calls run(). Backends, services
 * and log captures are set through static functions and outlive a single test, so the fixtures and
 * tests that replace them take them out again when done.
 */
#include "App/Modes/ClipsMode.h"
#include "App/Modes/HotkeysMode.h"
#include "App/Modes/IndexCheckMode.h"
#include "App/Modes/PickMode.h"
#include "App/Modes/WouldRemoveMode.h"
#include "Core/ByteCount.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Core/Health/IndexWatch.h"
#include "Core/Health/SelfCheckProbe.h"
#include "Core/Keys/HotKey.h"
#include "Core/Keys/Settings.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Core/Search/Frecency.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/MetadataQuery.h"
#include "Platform/Log.h"
#include "Platform/Session/Bus.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"

#include "support/KeyboardLayoutFixture.h"
#include "support/ScopedTimeZone.h"
#include "support/TestApplications.h"
#include "support/TestSecureStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Printed {
    // One entry per captured call, not per printed line: an entry may begin or end with a line
    // break, as in the report on removing a program.
    QStringList lines;
    Printed() {
        Console::setCapture([this](const QString& v) { lines << v; });
    }
    ~Printed() { Console::setCapture({}); }
};

class ClipsModeTest : public ::testing::Test {
protected:
    void SetUp() override { TestSecureStore::open(keychain); }
    void TearDown() override {
        TestSecureStore::close();
        QFile::remove(AppPaths::dataFile(ClipboardHistory::fileName));
    }
    // Shared, because the same keychain is handed to the store when it opens and again when it
    // restarts.
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    // The mode prints local times, so a fixed zone makes the expected texts hold on a machine in
    // any zone.
    ScopedTimeZone zone{"Europe/Berlin"};
};

TEST_F(ClipsModeTest, countsTheStoredEntriesWithTheNewestAndOldestDate) {
    // 2026-03-01 09:05 and 2025-12-24 18:30 in Berlin, as seconds since 2001.
    const double newest = 1772352300.0 - Clock::referenceDate2001;
    // Both dates fall in winter time, one hour ahead of UTC: 08:05 UTC is printed as 09:05 and
    // 17:30 UTC as 18:30.
    const double oldest = 1766597400.0 - Clock::referenceDate2001;
    // The middle entry counts towards the three but must not appear as a date, being neither the
    // newest nor the oldest.
    SecureStore::write(
        QList<ClipEntry>{
            {QStringLiteral("neu"), newest, std::nullopt, false, std::nullopt, std::nullopt},
            {QStringLiteral("mitte"), newest - 60, std::nullopt, true, std::nullopt, std::nullopt},
            {QStringLiteral("alt"), oldest, std::nullopt, false, std::nullopt, std::nullopt}},
        ClipboardHistory::fileName);
    // The restart lies between writing and reading, as if the program had been started again with
    // the same keychain.
    TestSecureStore::restart(keychain);
    Printed out;
    EXPECT_EQ(ClipsMode::run(), 0);
    EXPECT_EQ(out.lines, (QStringList{"Zwischenablage: 3 Eintraege lesbar.", "  neuester:  01.03. 09:05",
                                      "  aeltester: 24.12. 18:30"}));
}

TEST_F(ClipsModeTest, withoutReadableEntriesTheInstalledProgramFailsAndABuildRunExplains) {
    {
        // This scope ends the first capture before the second run, so the lines of each run are
        // counted by themselves.
        Printed out;
        EXPECT_EQ(ClipsMode::run(), 1);
        ASSERT_EQ(out.lines.size(), 3);
        EXPECT_EQ(out.lines.at(0), QStringLiteral("Zwischenablage: KEIN Eintrag lesbar."));
    }
    AppIdentity::overrideRunningAsApp(false);
    // Reset after the change of identity, so the second run does not go on with the store state of
    // the first.
    SecureStore::resetForTesting();
    Printed out;
    // Leaving the store unread is intended for a run from the command line and counts as success.
    // The installed program reports status 1 when it finds no entry.
    EXPECT_EQ(ClipsMode::run(), 0);
    ASSERT_EQ(out.lines.size(), 4);
    EXPECT_EQ(out.lines.at(0),
              QStringLiteral("Kommandozeilen-Lauf: die echte Ablage wird ABSICHTLICH nicht gelesen."));
}

TEST(PickModeTest, recordsTheChoiceOnDiskBeforeItReturnsAndShowsTheBoosts) {
    // Both picks share this clock, so the real time that passes between them does not enter the
    // boosts.
    auto clock = std::make_shared<ManualClock>(1.8e9);
    const QString file = AppPaths::dataFile(QStringLiteral("frecency.json"));
    // An earlier history would give the pair a boost to begin with, and the first run must start
    // from 0.0.
    QFile::remove(file);
    {
        Printed out;
        EXPECT_EQ(PickMode::run(QStringLiteral("rech"), QStringLiteral("/a/b.txt"), clock), 0);
        ASSERT_EQ(out.lines.size(), 2);
        EXPECT_EQ(out.lines.at(0), QStringLiteral("Gemerkt: \"rech\" → /a/b.txt"));
        EXPECT_TRUE(out.lines.at(1).startsWith(QStringLiteral("Bonus bei \"rech\": 0.0 → ")))
            << out.lines.at(1).toStdString();
    }
    // The raw file is read instead of asking the history again, because only the file shows that
    // the choice outlives the process.
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << "written before the mode returned";
    EXPECT_TRUE(stored.readAll().contains("/a/b.txt"));

    Printed again;
    // Picking the same pair again must raise the boost. A first pick need not: the program test
    // further down expects 0.0 before and after it.
    PickMode::run(QStringLiteral("rech"), QStringLiteral("/a/b.txt"), clock);
    // value(1) gives an empty string if the line is missing, and the size check below then fails
    // instead of an access out of range. Colon and space are skipped, so a line ending in ": 0.0 →
    // 1.5" becomes "0.0" and "1.5".
    const QString line = again.lines.value(1);
    const QStringList boosts = line.mid(line.indexOf(':') + 2).split(QStringLiteral(" → "));
    ASSERT_EQ(boosts.size(), 2) << line.toStdString();
    EXPECT_GT(boosts.at(1).toDouble(), boosts.at(0).toDouble());
    // Everything after the first point must be one character, so 0.0 passes and 0.00 does not.
    EXPECT_TRUE(boosts.at(0).contains('.') && boosts.at(0).section('.', 1).size() == 1) << line.toStdString();
    // The program test picks the same pair and expects to start from 0.0, which a history left in
    // the same home would upset.
    QFile::remove(file);
}

class HotkeysModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        HotKey::setBackend(grabs);
        SystemHotkeys::setTableSource([] {
            // This one enabled entry is why the report calls the search hot key's Alt+Leertaste
            // taken by GNOME's window menu.
            const QVariantMap altSpace{
                {QStringLiteral("enabled"), true},
                {QStringLiteral("value"),
                 QVariantMap{{QStringLiteral("parameters"), QVariantList{32, 49, 0x80000}}}}};
            return std::optional<QVariantMap>(QVariantMap{
                {QStringLiteral("org.gnome.desktop.wm.keybindings/activate-window-menu"), altSpace}});
        });
        // Without these two variables the environment no longer marks the session as Wayland,
        // whatever desktop the tests are started from.
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
    }
    void TearDown() override {
        // An empty source and a null backend take out the fakes, which later tests would otherwise
        // still meet.
        SystemHotkeys::setTableSource({});
        HotKey::setBackend(nullptr);
    }
    std::shared_ptr<FakeGlobalHotKeys> grabs = std::make_shared<FakeGlobalHotKeys>();
    // A fixed layout keeps the expected key names independent of the keyboard of the machine.
    ScopedKeyboardLayout us{QStringLiteral("us")};
};

TEST_F(HotkeysModeTest, reportsOwnerAndRegistrationOfEachHotKeyAndHoldsNoneAfterwards) {
    Settings::setCombo(Settings::Key::clipboardHotkey, std::nullopt);
    grabs->heldElsewhere.insert({9, 0x08 | 0x40}); // Alt+Super+Esc, the close hot key's default
    Printed out;
    EXPECT_EQ(HotkeysMode::run([] { return false; }), 0);
    // The two verdicts are independent. Alt+Leertaste belongs to GNOME and can still be
    // registered, while Alt+Super+Esc is free in the system's table and fails because another
    // client holds it. A hot key that is not set gets neither verdict.
    EXPECT_EQ(out.lines,
              (QStringList{"Deine eingestellten Kuerzel:",
                           "  Suche: Alt+Leertaste           von GNOME BELEGT: Fenstermenü, Registrierung OK",
                           "  Zwischenablage: kein Kuerzel",
                           "  Schliessen: Alt+Super+Esc      systemseitig frei, REGISTRIERUNG FEHLGESCHLAGEN",
                           "  Bildschirmfoto: Strg+Umschalt+S systemseitig frei, Registrierung OK"}));
    // The registrations made for the check must be given back before run() returns, both in the
    // registry and at the backend, or the check itself would keep the keys.
    EXPECT_TRUE(HotKey::registry().empty());
    EXPECT_TRUE(grabs->grabs.empty());
}

TEST_F(HotkeysModeTest, besideARunningTastlinAFailedRegistrationIsExplained) {
    Settings::setCombo(Settings::Key::clipboardHotkey, std::nullopt);
    grabs->heldElsewhere.insert({9, 0x08 | 0x40}); // Alt+Super+Esc
    Log::setCapture([](const QString&) {});
    // Counts the question whether a Tastlin is running: it is asked once however many hot keys are
    // reported, and not at all when each registration succeeds.
    int asked = 0;
    const auto running = [&] {
        ++asked;
        return true;
    };
    Printed out;
    EXPECT_EQ(HotkeysMode::run(running), 0);
    // Heading, four hot keys and one explanation. The last line appears only because a
    // registration failed.
    ASSERT_EQ(out.lines.size(), 6);
    EXPECT_EQ(out.lines.at(3),
              QStringLiteral("  Schliessen: Alt+Super+Esc      systemseitig frei, REGISTRIERUNG FEHLGESCHLAGEN"))
        << "the X server does not say whether the running Tastlin or another program holds it";
    EXPECT_EQ(out.lines.at(5),
              QStringLiteral("  (Ein Tastlin laeuft bereits und haelt die Kuerzel, die es registrieren konnte; die "
                             "kann diese Pruefung nicht ein zweites Mal registrieren. Beende es fuer ein "
                             "eindeutiges Ergebnis.)"));
    EXPECT_EQ(asked, 1);

    // Everything registered: nothing to explain, and nobody is asked.
    grabs->heldElsewhere.clear();
    Printed again;
    HotkeysMode::run(running);
    EXPECT_EQ(again.lines.size(), 5);
    EXPECT_EQ(asked, 1);
    Log::setCapture({});
}

TEST_F(HotkeysModeTest, aHandEditedDisplayTextIsPrintedEscaped) {
    // Printed raw, the escape sequence up to \a would set the title of many terminals, and U+202E
    // would turn the direction of the text after it. Both have to come out as visible characters.
    Settings::setCombo(Settings::Key::clipboardHotkey, KeyCombo{9, 0x1800, QStringLiteral("V\x1b]0;x\a\u202e")});
    Printed out;
    EXPECT_EQ(HotkeysMode::run(), 0);
    ASSERT_GE(out.lines.size(), 3);
    EXPECT_TRUE(out.lines.at(2).startsWith(QStringLiteral("  Zwischenablage: V\\x1b]0;x\\a\\u202e ")))
        << out.lines.at(2).toStdString();
}

TEST_F(HotkeysModeTest, withoutX11EveryRegistrationFailsAndTheReportSaysWhy) {
    grabs->openFailure = QStringLiteral("global hot keys are unavailable without an X11 display");
    // All four rows need a combination here, because a row without one has no registration verdict
    // for the loop below to find. Key numbers differ by place: 9 goes with V in a KeyCombo, but
    // with Esc in heldElsewhere.
    Settings::setCombo(Settings::Key::clipboardHotkey, KeyCombo{9, 0x1800, QStringLiteral("Alt+Super+V")});
    Log::setCapture([](const QString&) {});
    Printed out;
    // The callback claims a running Tastlin, yet the explanation must name the missing X11
    // display. The status stays 0 because the report itself succeeded.
    EXPECT_EQ(HotkeysMode::run([] { return true; }), 0) << "without X11 nobody holds anything";
    ASSERT_EQ(out.lines.size(), 6);
    // Row 0 is the heading and row 5 the explanation, so the hot keys are rows 1 to 4.
    for (int row = 1; row <= 4; ++row)
        EXPECT_TRUE(out.lines.at(row).endsWith(QStringLiteral(", REGISTRIERUNG FEHLGESCHLAGEN"))) << row;
    EXPECT_EQ(out.lines.at(5),
              QStringLiteral("  (Ohne X11-Anzeige lassen sich keine globalen Kuerzel registrieren.)"));
    Log::setCapture({});
}

TEST(WouldRemoveModeTest, listsWhatWouldGoToTheTrashAndTouchesNothing) {
    const QString id = QStringLiteral("org.example.Notizen");
    // The id ties the three objects together: it names the desktop file and the data folder, and
    // the leftover in the settings folder begins with it.
    const QString app = TestApplications::write(TestApplications::userFolder() + QStringLiteral("/") + id +
                                                    QStringLiteral(".desktop"),
                                                "Name=Notizen\nExec=/bin/true\n");
    const QString data = TestSupport::writeFile(AppPaths::dataHome() + QStringLiteral("/") + id +
                                                    QStringLiteral("/notizen.db"),
                                                QByteArray(1500, 'x'));
    // A leftover whose name would colour the terminal if it were printed as it is.
    const QString odd = TestSupport::writeFile(
        AppPaths::configHome() + QStringLiteral("/") + id + QStringLiteral("-\x1b[31m.conf"), "");
    {
        Printed out;
        EXPECT_EQ(WouldRemoveMode::run(app), 0);
        ASSERT_EQ(out.lines.size(), 6);
        EXPECT_EQ(out.lines.at(0), QStringLiteral("Programmkennung: org.example.Notizen"));
        EXPECT_EQ(out.lines.at(1), QStringLiteral("Wuerde in den PAPIERKORB wandern (3 Objekte):\n"));
        // Only the beginning is compared, since the size after it depends on the content of the
        // desktop file.
        EXPECT_TRUE(out.lines.at(2).startsWith(QStringLiteral("  [Programm] ") + app + QStringLiteral("  (")))
            << out.lines.at(2).toStdString();
        // The folder is listed, not the database inside it, and its size is that of its content,
        // 1500 bytes.
        EXPECT_EQ(out.lines.at(3), QStringLiteral("  [Daten] ") + QFileInfo(data).path() +
                                       QStringLiteral("  (") + ByteCount::file(1500) + QStringLiteral(")"));
        EXPECT_EQ(out.lines.at(4), QStringLiteral("  [Einstellungen] ") + AppPaths::configHome() +
                                       QStringLiteral("/") + id + QStringLiteral("-\\x1b[31m.conf"))
            << "no size for an empty file, and the name escaped";
        // The total adds the few bytes of the desktop file to the 1500, so only the first
        // character of the size and the final B of its unit are compared.
        EXPECT_TRUE(
            out.lines.at(5).startsWith(QStringLiteral("\nZusammen ") + ByteCount::file(1500).left(1)));
        EXPECT_TRUE(out.lines.at(5).endsWith(QStringLiteral("B. Es wurde NICHTS geloescht.")));
    }
    EXPECT_TRUE(QFile::exists(app));
    EXPECT_TRUE(QFile::exists(data));
    EXPECT_TRUE(QFile::exists(odd));

    Printed out;
    // A file that is no program is refused with a single line and status 1, before any list is
    // printed.
    EXPECT_EQ(WouldRemoveMode::run(QStringLiteral("/etc/passwd")), 1);
    ASSERT_EQ(out.lines.size(), 1);
    EXPECT_TRUE(out.lines.at(0).startsWith(QStringLiteral("Wird nicht deinstalliert: ")))
        << out.lines.at(0).toStdString();
}

TEST(IndexCheckModeTest, judgesTheIndexAgainstWhatLiesOnDisk) {
    const QString small = AppPaths::home() + QStringLiteral("/Klein");
    const QString large = AppPaths::home() + QStringLiteral("/Gross");
    for (int i = 0; i < 150; ++i)
        TestSupport::writeFile(small + QStringLiteral("/f%1.txt").arg(i), "x");
    for (int i = 0; i < 1000; ++i)
        TestSupport::writeFile(large + QStringLiteral("/f%1.txt").arg(i), "x");
    // The limit lies at exactly half: 499 of 1000 is incomplete, 500 of 1000 is fine. With only
    // 150 files on disk even an index of 0 passes. An index count of -1 means no answer and gets
    // status 2, apart from the 1 for a bad verdict.
    const struct {
        const char* behaviour;
        QString folder;
        int indexed;
        QStringList printed;
        int status;
    } cases[] = {
        {"few files on disk are always fine",
         small,
         0,
         {"im Index: 0   auf der Platte: 150", "in Ordnung"},
         0},
        {"less than half indexed", large, 499, {"im Index: 499   auf der Platte: 1000", "UNVOLLSTAENDIG"}, 1},
        {"half indexed", large, 500, {"im Index: 500   auf der Platte: 1000", "in Ordnung"}, 0},
        {"the index did not answer",
         large,
         -1,
         {"im Index: keine Antwort   auf der Platte: 1000",
          "KEIN URTEIL — der Dateiindex hat nicht geantwortet"},
         2},
    };
    for (const auto& c : cases) {
        QStringList asked;
        const int indexed = c.indexed;
        IndexWatch::setServices({[&asked, indexed](const QString& scope, std::function<void(int)> done) {
                                     asked << scope;
                                     // The count arrives through the main loop after the service
                                     // has returned, so the mode has to keep the loop turning
                                     // while it waits. Both values are copied because the call
                                     // outlives this lambda.
                                     Dispatch::mainAsync([done, indexed] { done(indexed); });
                                 },
                                 nullptr, std::nullopt});
        Printed out;
        // The option after the folder must not be taken for a second folder; the index is asked
        // just once.
        EXPECT_EQ(IndexCheckMode::run({c.folder, QStringLiteral("--mode")}), c.status) << c.behaviour;
        EXPECT_EQ(out.lines, c.printed) << c.behaviour;
        EXPECT_EQ(asked, QStringList{c.folder}) << c.behaviour;
    }
    // The last service still refers to the list of a finished round, so it must be gone before
    // anything else asks the index.
    IndexWatch::setServices({});
}

// "cd ~; tastlin --indexcheck viel": the index is asked for the same folder the disk count walks.
TEST(IndexCheckModeTest, aRelativeFolderIsTheSameFolderForTheIndexAndTheDisk) {
    const QString viel = AppPaths::home() + QStringLiteral("/viel");
    for (int i = 0; i < 250; ++i)
        TestSupport::writeFile(viel + QStringLiteral("/f%1.txt").arg(i), "x");
    // The working directory belongs to the whole process, so it is kept here and set back at the
    // end.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(AppPaths::home()));
    QStringList asked;
    IndexWatch::setServices({[&asked, viel](const QString& scope, std::function<void(int)> done) {
                                 asked << scope;
                                 // The index knows absolute paths only.
                                 const int count = scope == viel ? 250 : 0;
                                 Dispatch::mainAsync([done, count] { done(count); });
                             },
                             nullptr, std::nullopt});
    Printed out;
    EXPECT_EQ(IndexCheckMode::run({QStringLiteral("./viel/../viel")}), 0);
    EXPECT_EQ(out.lines, (QStringList{"im Index: 250   auf der Platte: 250", "in Ordnung"}));
    EXPECT_EQ(asked, QStringList{viel});
    IndexWatch::setServices({});
    QDir::setCurrent(before);
}

// An index that cannot be opened answers nothing: no count of 0 and no verdict on it, and a predicate it
// cannot compile is refused as soon as the query starts.
TEST(IndexCheckModeTest, anIndexThatCannotBeOpenedGivesNoVerdict) {
    const QString folder = AppPaths::home() + QStringLiteral("/Unerreichbar");
    for (int i = 0; i < 300; ++i)
        TestSupport::writeFile(folder + QStringLiteral("/f%1.txt").arg(i), "x");
    // A plain file stands where the database path needs a folder, so opening the index below it
    // has to fail.
    const QString notAFolder = TestSupport::writeFile(AppPaths::home() + QStringLiteral("/kein-ordner"), "x");
    QStringList log;
    Log::setCapture([&](const QString& line) { log << line; });
    FileIndex::Options options = FileIndex::defaultOptions();
    options.databasePath = notAFolder + QStringLiteral("/index.sqlite");
    options.roots = QStringList{folder};
    // Neither watching nor progress reports are needed for an index that is meant to fail at
    // opening.
    options.watch = false;
    options.reportProgress = false;
    const std::shared_ptr<FileIndex> index = FileIndex::open(options);
    // The precondition of the whole test: open() returns an object even on failure, and the error
    // is the sign of it. Had the index opened, the checks below would prove nothing.
    ASSERT_FALSE(index->error().isEmpty());
    // Unlike the tests above, no count is made up here. The question runs through the probe and a
    // real query to the failed index, which the lambda keeps alive.
    IndexWatch::setServices({[index](const QString& scope, std::function<void(int)> done) {
                                 SelfCheck::probeSpotlight(scope, std::move(done),
                                                           MetadataQuery::factory(index));
                             },
                             nullptr, std::nullopt});
    Printed out;
    EXPECT_EQ(IndexCheckMode::run({folder}), 2);
    // Taking the failure for an empty result would print "im Index: 0" here and pass judgement on
    // it.
    EXPECT_EQ(out.lines, (QStringList{"im Index: keine Antwort   auf der Platte: 300",
                                      "KEIN URTEIL — der Dateiindex hat nicht geantwortet"}));
    IndexWatch::setServices({});

    MetadataQuery query(index);
    // The date is not a number and sits beside a valid name condition, so one bad part has to
    // refuse the whole predicate.
    query.setPredicate(Predicate::andOf({Predicate::nameLike(QStringLiteral("*f*")),
                                         Predicate::modifiedFrom(std::numeric_limits<double>::quiet_NaN())}));
    bool finished = false;
    // Connected before start(), so the signal cannot be missed however early it comes.
    QObject::connect(&query, &AbstractMetadataQuery::gatheringFinished, [&] { finished = true; });
    query.start();
    // The reason is there as soon as start() returns, before the event loop has turned.
    EXPECT_EQ(query.failure(), QStringLiteral("Datum ohne Zahlenwert"));
    // A refused query still reports its end, or a caller waiting for the signal would wait for
    // nothing.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return finished; }));
    EXPECT_EQ(query.resultCount(), 0);
    Log::setCapture({});
}

// The program itself, in this test's home, without a display and without a session bus: every mode is
// connected to its handler.
TEST(ServiceModesProgram, eachModeAnswersWithItsOwnOutputAndStatus) {
    // Only the status and the first and last line are compared, enough to tell the modes apart.
    // Where a mode prints one line, both texts are the same.
    const struct {
        QStringList arguments;
        int status;
        QString first;
        QString last;
    } cases[] = {
        {{"--hotkeys"},
         0,
         "Deine eingestellten Kuerzel:",
         "  (Ohne X11-Anzeige lassen sich keine globalen Kuerzel registrieren.)"},
        {{"--show", "v "}, 1, Bus::unavailableText(), Bus::unavailableText()},
        {{"--dumpstate"}, 1, Bus::unavailableText(), Bus::unavailableText()},
        {{"--pick", "rech", "/a/b.txt"}, 0, "Gemerkt: \"rech\" → /a/b.txt", "Bonus bei \"rech\": 0.0 → 0.0"},
        {{"--clips"},
         0,
         "Kommandozeilen-Lauf: die echte Ablage wird ABSICHTLICH nicht gelesen.",
         "Fuer die echten Zahlen: das installierte tastlin fragen."},
        {{"--wouldremove", "/etc/passwd"},
         1,
         "Wird nicht deinstalliert: „/etc/passwd“ ist kein Programm.",
         "Wird nicht deinstalliert: „/etc/passwd“ ist kein Programm."},
    };
    for (const auto& c : cases) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without either display the hot key report must end with its X11 explanation. The rest of
        // the environment is passed on unchanged.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Nothing can listen at this path, so "--show" and "--dumpstate" cannot reach a Tastlin
        // that happens to run on the same machine.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        process.setProcessEnvironment(env);
        // TASTLIN_BINARY has to be defined as a string literal, since QStringLiteral takes nothing
        // else.
        process.start(QStringLiteral(TASTLIN_BINARY), c.arguments);
        // A mode that hangs fails here after 60 seconds instead of blocking the test run.
        ASSERT_TRUE(process.waitForFinished(60000)) << c.arguments.join(' ').toStdString();
        // The output ends with a line break, and without skipping empty parts last() would be the
        // empty string after it.
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(process.exitCode(), c.status) << c.arguments.join(' ').toStdString();
        // first() and last() need at least one line, so a silent program stops the test here.
        ASSERT_FALSE(lines.isEmpty()) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(lines.first(), c.first) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(lines.last(), c.last) << c.arguments.join(' ').toStdString();
    }
}

} // namespace
