/*
 * Runs three command-line modes inside the test process and compares the lines they print with the
 * expected German text. Each test first sets up what its mode looks at: a fake keychain behind the
 * secure store, a manual clock, or a fake hot-key backend with a fixed table of system shortcuts.
 * A Printed is then created before the mode runs, because only lines printed during its lifetime
 * are collected. These hooks belong to the whole process, so the fixtures and the ends of the
 * tests put them back for whatever runs next.
 */
#include "Core/ClipboardHistory.h"
#include "Core/ClipsMode.h"
#include "Core/Frecency.h"
#include "Core/HotKey.h"
#include "Core/HotkeysMode.h"
#include "Core/Settings.h"
#include "Core/SystemHotkeys.h"
#include "Core/PickMode.h"
#include "Core/SecureStore.h"
#include "Platform/AppIdentity.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "Platform/FakeGlobalHotKeys.h"
#include "Platform/FakeKeychain.h"
#include "Platform/Log.h"

#include "support/KeyboardLayoutFixture.h"
#include "support/ScopedTimeZone.h"
#include "support/TestSecureStore.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The capture holds a pointer to this object, so it must stay where it was built until the
// destructor clears the hook. The destructor clears it without looking at who set it, so two of
// these should follow each other and not overlap.
struct Printed {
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
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    // The expected dates are wall-clock times: 1772352300 is 08:05 UTC and prints as 09:05 only in
    // this zone.
    ScopedTimeZone zone{"Europe/Berlin"};
};

TEST_F(ClipsModeTest, countsTheStoredEntriesWithTheNewestAndOldestDate) {
    // 2026-03-01 09:05 and 2025-12-24 18:30 in Berlin, as seconds since 2001.
    const double newest = 1772352300.0 - Clock::referenceDate2001;
    const double oldest = 1766597400.0 - Clock::referenceDate2001;
    // The middle entry lies one minute before the newest, so a wrong pick would print 09:04. Its
    // boolean differs from the others' and it still counts towards the 3.
    SecureStore::write(QList<ClipEntry>{{QStringLiteral("neu"), newest, std::nullopt, false, std::nullopt, std::nullopt},
                                        {QStringLiteral("mitte"), newest - 60, std::nullopt, true, std::nullopt, std::nullopt},
                                        {QStringLiteral("alt"), oldest, std::nullopt, false, std::nullopt, std::nullopt}},
                       ClipboardHistory::fileName);
    // The same keychain is passed again, so a key kept in it is still there when the mode reads
    // the file back.
    TestSecureStore::restart(keychain);
    Printed out;
    EXPECT_EQ(ClipsMode::run(), 0);
    EXPECT_EQ(out.lines, (QStringList{"Zwischenablage: 3 Eintraege lesbar.", "  neuester:  01.03. 09:05",
                                      "  aeltester: 24.12. 18:30"}));
}

// Both runs find nothing to read. Only the override between them turns exit code 1 into 0 and adds
// a fourth line.
TEST_F(ClipsModeTest, withoutReadableEntriesTheInstalledProgramFailsAndABuildRunExplains) {
    {
        Printed out;
        EXPECT_EQ(ClipsMode::run(), 1);
        ASSERT_EQ(out.lines.size(), 3);
        EXPECT_EQ(out.lines.at(0), QStringLiteral("Zwischenablage: KEIN Eintrag lesbar."));
    }
    AppIdentity::overrideRunningAsApp(false);
    SecureStore::resetForTesting();
    Printed out;
    EXPECT_EQ(ClipsMode::run(), 0);
    ASSERT_EQ(out.lines.size(), 4);
    EXPECT_EQ(out.lines.at(0), QStringLiteral("Kommandozeilen-Lauf: die echte Ablage wird ABSICHTLICH nicht gelesen."));
}

// Nothing advances the manual clock, so both picks happen at the same instant and the second boost
// can only grow through the repeated choice.
TEST(PickModeTest, recordsTheChoiceOnDiskBeforeItReturnsAndShowsTheBoosts) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    const QString file = AppPaths::dataFile(QStringLiteral("frecency.json"));
    QFile::remove(file);
    {
        Printed out;
        EXPECT_EQ(PickMode::run(QStringLiteral("rech"), QStringLiteral("/a/b.txt"), clock), 0);
        ASSERT_EQ(out.lines.size(), 2);
        EXPECT_EQ(out.lines.at(0), QStringLiteral("Gemerkt: \"rech\" → /a/b.txt"));
        EXPECT_TRUE(out.lines.at(1).startsWith(QStringLiteral("Bonus bei \"rech\": 0.0 → "))) << out.lines.at(1).toStdString();
    }
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << "written before the mode returned";
    EXPECT_TRUE(stored.readAll().contains("/a/b.txt"));

    Printed again;
    PickMode::run(QStringLiteral("rech"), QStringLiteral("/a/b.txt"), clock);
    // value(1) gives an empty string when the line is missing. The split then yields one part and
    // the size check reports it.
    const QString line = again.lines.value(1);
    // For a line such as "Bonus bei "rech": 0.0 → 1.5" the +2 skips the colon and the blank,
    // leaving "0.0" and "1.5". This works because the query itself has no colon.
    const QStringList boosts = line.mid(line.indexOf(':') + 2).split(QStringLiteral(" → "));
    ASSERT_EQ(boosts.size(), 2) << line.toStdString();
    EXPECT_GT(boosts.at(1).toDouble(), boosts.at(0).toDouble());
    EXPECT_TRUE(boosts.at(0).contains('.') && boosts.at(0).section('.', 1).size() == 1) << line.toStdString();
    QFile::remove(file);
}

class HotkeysModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        HotKey::setBackend(grabs);
        // The single system shortcut is the one the report must name as the owner of
        // Alt+Leertaste.
        SystemHotkeys::setTableSource([] {
            const QVariantMap altSpace{{QStringLiteral("enabled"), true},
                                       {QStringLiteral("value"),
                                        QVariantMap{{QStringLiteral("parameters"), QVariantList{32, 49, 0x80000}}}}};
            return std::optional<QVariantMap>(
                QVariantMap{{QStringLiteral("org.gnome.desktop.wm.keybindings/activate-window-menu"), altSpace}});
        });
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
    }
    void TearDown() override {
        SystemHotkeys::setTableSource({});
        HotKey::setBackend(nullptr);
    }
    std::shared_ptr<FakeGlobalHotKeys> grabs = std::make_shared<FakeGlobalHotKeys>();
    ScopedKeyboardLayout us{QStringLiteral("us")};
};

TEST_F(HotkeysModeTest, reportsOwnerAndRegistrationOfEachHotKeyAndHoldsNoneAfterwards) {
    // An unset combination gives the row "kein Kuerzel" and nothing to register.
    Settings::setCombo(Settings::Key::clipboardHotkey, std::nullopt);
    grabs->heldElsewhere.insert({9, 0x08 | 0x40}); // Alt+Super+Esc, the close hot key's default
    Printed out;
    EXPECT_EQ(HotkeysMode::run(), 0);
    EXPECT_EQ(out.lines,
              (QStringList{"Deine eingestellten Kuerzel:",
                           "  Suche: Alt+Leertaste           von GNOME BELEGT: Fenstermenü, Registrierung OK",
                           "  Zwischenablage: kein Kuerzel",
                           "  Schliessen: Alt+Super+Esc      systemseitig frei, REGISTRIERUNG FEHLGESCHLAGEN",
                           "  Bildschirmfoto: Strg+Umschalt+S systemseitig frei, Registrierung OK"}));
    // The mode registers each combination only to see whether it works, so both the registry and
    // the backend must be empty again.
    EXPECT_TRUE(HotKey::registry().empty());
    EXPECT_TRUE(grabs->grabs.empty());
}

TEST_F(HotkeysModeTest, withoutX11EveryRegistrationFailsAndTheReportSaysWhy) {
    grabs->openFailure = QStringLiteral("global hot keys are unavailable without an X11 display");
    // Unlike in the test above, this hot key needs a combination here: a row reading "kein
    // Kuerzel" would not end in the failure text that the loop expects of all four rows.
    Settings::setCombo(Settings::Key::clipboardHotkey, KeyCombo{9, 0x1800, QStringLiteral("Alt+Super+V")});
    Log::setCapture([](const QString&) {});
    Printed out;
    EXPECT_EQ(HotkeysMode::run(), 0);
    ASSERT_EQ(out.lines.size(), 6);
    for (int row = 1; row <= 4; ++row)
        EXPECT_TRUE(out.lines.at(row).endsWith(QStringLiteral(", REGISTRIERUNG FEHLGESCHLAGEN"))) << row;
    EXPECT_EQ(out.lines.at(5), QStringLiteral("  (Ohne X11-Anzeige lassen sich keine globalen Kuerzel registrieren.)"));
    Log::setCapture({});
}

} // namespace
