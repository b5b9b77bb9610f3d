/*
 * Covers the way from a desktop's shortcut settings to the owner of a key combination. Texts in
 * GNOME's and KDE's notation are turned into a key code with modifier bits, tables of such
 * shortcuts are built from GSettings or KDE's key file, and SystemHotkeys looks combinations up in
 * them. Which table applies depends on XDG_CURRENT_DESKTOP and, when that is unset, on the names
 * owned on the bus. Environment, settings and bus probe are shared by the whole process, so the
 * tests put them back. The keyboard layout is fixed in each test because it decides where a
 * character key sits.
 */
#include "Platform/Desktop/SystemShortcuts.h"
#include "Core/Keys/SystemHotkeys.h"

#include "support/KeyboardLayoutFixture.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using SystemShortcuts::Combination;

// Reduces a combination to the two numbers under test, so that a parsed result and an expected one
// can be compared as plain optionals. No value stays no value.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pair(const std::optional<Combination>& c) {
    if (!c) return std::nullopt;
    return std::make_pair(c->keyCode, c->carbonModifiers);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> key(std::uint32_t keyCode, std::uint32_t carbon) {
    return std::make_pair(keyCode, carbon);
}

TEST(SystemShortcuts, acceleratorsBecomeKeyCodesAndCarbonBits) {
    // Needed even for these plain letters: their key codes are looked up in the current layout.
    ScopedKeyboardLayout us(QStringLiteral("us"));
    // The modifier bits add up: Control is 0x100, Shift 0x200, Alt 0x800 and Super or Meta 0x1000,
    // so Control with Alt gives 0x900 and Shift with Super 0x1200. Modifier names in GNOME's
    // notation may be lower case. One unknown or unclosed part makes the whole text yield nothing
    // instead of a combination with fewer modifiers, and so does a sequence of two strokes such as
    // "Ctrl+K, Ctrl+L".
    const struct {
        const char* text;
        bool gnome;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
    } cases[] = {
        {"<Alt>space", true, key(49, 0x800)},
        {"<Super>space", true, key(49, 0x1000)},
        {"<Primary><Alt>t", true, key(17, 0x900)},
        {"<Control><Alt>Delete", true, key(117, 0x900)},
        {"<Shift><Super>Page_Up", true, key(116, 0x1200)},
        {"<Alt>F4", true, key(118, 0x800)},
        {"<super>1", true, key(18, 0x1000)},
        {"<Shift>Print", true, key(105, 0x200)}, // Druck, the Mac keyboard's F13
        {"XF86AudioMute", true, key(74, 0)},
        {"<Alt>XF86AudioPlay", true, std::nullopt}, // a key the stored vocabulary has no place for
        {"disabled", true, std::nullopt},
        {"", true, std::nullopt},
        {"<Hyper>a", true, std::nullopt},
        {"<Alt>NoSuchKey", true, std::nullopt},
        {"<Alt", true, std::nullopt},
        {"Alt+F4", false, key(118, 0x800)},
        {"Meta+Tab", false, key(48, 0x1000)},
        {"Ctrl+Alt+T", false, key(17, 0x900)},
        {"Meta+Shift+S", false, key(1, 0x1200)},
        {"Alt+Space", false, key(49, 0x800)},
        {"Meta+Ctrl+Esc", false, key(53, 0x1100)},
        {"Ctrl+K, Ctrl+L", false, std::nullopt},
        {"Wibble+X", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto got =
            c.gnome ? SystemShortcuts::fromGnomeAccelerator(text) : SystemShortcuts::fromKdeShortcut(text);
        EXPECT_EQ(pair(got), c.expected) << c.text;
    }
}

TEST(SystemShortcuts, aCharacterKeyIsFoundWhereTheLayoutHasIt) {
    // A key code names a place on the keyboard, not a letter, so the same text gives another code
    // under another layout.
    ScopedKeyboardLayout german(QStringLiteral("de"));
    // On a German keyboard "z" sits where a US keyboard has Y (key code 16).
    EXPECT_EQ(pair(SystemShortcuts::fromGnomeAccelerator(QStringLiteral("<Super>z"))), key(16, 0x1000));
    EXPECT_EQ(pair(SystemShortcuts::fromKdeShortcut(QStringLiteral("Meta+Z"))), key(16, 0x1000));
}

// GNOME's defaults as installed by gsettings-desktop-schemas, in memory; the schemas of the shell, mutter
// and the media keys are not installed here, which must not end the process.
class GnomeShortcuts : public ::testing::Test {
protected:
    // Runs once, ahead of the suite's first test, because GSettings picks its backend and schema
    // folder when it is first used. The memory backend keeps the changes made below out of the
    // user's real settings.
    static void SetUpTestSuite() {
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas");
    }
    void SetUp() override {
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        // The default source is borrowed and may be null; the schema found in it is a reference of
        // its own and is released below. The lookup comes first because g_settings_new ends the
        // process when a schema is not installed.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.wm.keybindings", TRUE)
                   : nullptr;
        if (!schema) GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
        g_settings_schema_unref(schema);
    }
    void TearDown() override { qunsetenv("XDG_CURRENT_DESKTOP"); }
    // As a member, the layout is in place before SetUp and stays until after TearDown.
    ScopedKeyboardLayout us{QStringLiteral("us")};
};

TEST_F(GnomeShortcuts, theDefaultsOwnAltSpaceAndSuperSpaceAndAChangeCountsAtOnce) {
    EXPECT_EQ(SystemHotkeys::owner(49, 0x800), QStringLiteral("Fenstermenü"));
    EXPECT_EQ(SystemHotkeys::owner(49, 0x1000), QStringLiteral("Nächste Eingabequelle"));
    // 0x1B00 is all four modifiers together: 0x1000 + 0x800 + 0x200 + 0x100.
    EXPECT_FALSE(SystemHotkeys::owner(80, 0x1B00)) << "Strg+Alt+Umschalt+Super+F19 is free";
    EXPECT_EQ(
        SystemHotkeys::conflictNote(49, 0x800),
        QStringLiteral("GNOME hat diese Kombination auf „Fenstermenü“ gelegt. Solange das so ist, kommt der "
                       "Tastendruck hier nicht an — erst in den Systemeinstellungen freigeben."));

    GSettings* settings = g_settings_new("org.gnome.desktop.wm.keybindings");
    // The list ends at the null pointer, so this one is empty, which is how a shortcut is switched
    // off.
    const gchar* none[] = {nullptr};
    g_settings_set_strv(settings, "activate-window-menu", none);
    const gchar* moved[] = {"<Alt>F3", nullptr};
    g_settings_set_strv(settings, "switch-input-source", moved);
    // Nothing is reloaded between the writes and these questions, so the owner has to come from
    // the current settings. The input source now sits on Alt+F3, key code 99.
    EXPECT_FALSE(SystemHotkeys::owner(49, 0x800)) << "switched off in the settings";
    EXPECT_EQ(SystemHotkeys::owner(99, 0x800), QStringLiteral("Nächste Eingabequelle"));
    // The memory backend lives as long as the process. Without the reset, the next test would not
    // find the window menu on Alt+Space.
    g_settings_reset(settings, "activate-window-menu");
    g_settings_reset(settings, "switch-input-source");
    g_object_unref(settings);
}

// A session that names no desktop (openbox or i3 started by startx): GNOME's schemas are installed but
// GNOME does not run, so nothing it would bind counts; once its shell owns its bus name, its table does.
TEST_F(GnomeShortcuts, withoutANamedDesktopOnlyARunningDesktopsTableCounts) {
    qunsetenv("XDG_CURRENT_DESKTOP");
    QStringList owned;
    QStringList asked;
    // The probe refers to the two local lists. Later assignments to owned therefore change its
    // answers without setting it again, and it must be removed before the test returns.
    SystemShortcuts::setBusNameProbe([&](const QString& name) {
        asked << name;
        return owned.contains(name);
    });
    EXPECT_FALSE(SystemShortcuts::runningDesktop());
    EXPECT_FALSE(SystemShortcuts::table());
    EXPECT_FALSE(SystemHotkeys::owner(49, 0x800)) << "Alt+Leertaste reaches the program under openbox";
    EXPECT_FALSE(SystemHotkeys::conflictNote(49, 0x800));
    // Several calls above asked the bus, so repeats are dropped. The remaining order shows that
    // GNOME is looked for before KDE.
    asked.removeDuplicates();
    EXPECT_EQ(asked, (QStringList{"org.gnome.Shell", "org.kde.kglobalaccel"}));

    owned = QStringList{QStringLiteral("org.gnome.Shell")};
    EXPECT_EQ(SystemShortcuts::runningDesktop(), SystemShortcuts::Desktop::gnome);
    EXPECT_EQ(SystemHotkeys::owner(49, 0x800), QStringLiteral("Fenstermenü"));
    owned = QStringList{QStringLiteral("org.kde.kglobalaccel")};
    EXPECT_EQ(SystemShortcuts::runningDesktop(), SystemShortcuts::Desktop::kde);
    // GNOME's schemas still bind Alt+Space, but with KDE running they are not consulted.
    EXPECT_FALSE(SystemHotkeys::owner(49, 0x800)) << "KDE's table, which is not there, answers";

    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    // The bus would answer for GNOME here, so the empty result shows that the variable goes before
    // the probe.
    owned = QStringList{QStringLiteral("org.gnome.Shell")};
    EXPECT_FALSE(SystemShortcuts::runningDesktop()) << "a named desktop is believed";
    // Takes away the probe before the lists it refers to go out of scope.
    SystemShortcuts::setBusNameProbe({});
}

TEST(KdeShortcuts, theKeyFileGivesTheActiveShortcutsOfEachComponent) {
    ScopedKeyboardLayout us(QStringLiteral("us"));
    // A value holds the active shortcut, the default and a description, parted by commas. Two
    // active shortcuts are parted by a backslash and a t in the file itself, which the C++ string
    // writes as "\\t".
    const QString path = TestSupport::writeFile(
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kglobalshortcutsrc"),
        "[kwin]\n"
        "_k_friendly_name=KWin\n"
        "Window Close=Alt+F4,Alt+F4,Close Window\n"
        "Walk Through Windows=Alt+Tab\\tMeta+Tab,Alt+Tab,Walk Through Windows\n"
        "Switch to Desktop 2=none,Ctrl+F2,Switch to Desktop 2\n"
        "Window Operations Menu=,Alt+F3,Window Operations Menu\n"
        "[services][org.kde.konsole.desktop]\n"
        "_launch=Ctrl+Alt+T\n");
    const std::optional<QVariantMap> table = SystemShortcuts::kdeTable();
    ASSERT_TRUE(table);
    // The map is sorted by key. The second shortcut of an action gets "#2", a nested group is
    // named by its last part, and neither the friendly name nor actions with "none" or an empty
    // active field appear.
    EXPECT_EQ(table->keys(), (QStringList{"kglobalshortcutsrc/kwin/Walk Through Windows",
                                          "kglobalshortcutsrc/kwin/Walk Through Windows#2",
                                          "kglobalshortcutsrc/kwin/Window Close",
                                          "kglobalshortcutsrc/org.kde.konsole.desktop/_launch"}));
    // The last two rows are Ctrl+F2 and Alt+F3. Both stand in the file as defaults only and must
    // not count as taken.
    const struct {
        std::uint32_t keyCode, carbon;
        std::optional<QString> owner;
    } cases[] = {
        {118, 0x800, QStringLiteral("Fenster schließen")},
        {48, 0x1000, QStringLiteral("Fenster wechseln")},
        {17, 0x900, QStringLiteral("Terminal starten")},
        {120, 0x100, std::nullopt}, // only the default, not active
        {99, 0x800, std::nullopt},  // cleared by the user
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemHotkeys::owner(table, c.keyCode, c.carbon), c.owner) << c.keyCode;
    EXPECT_EQ(SystemHotkeys::findOwner(table, 118, 0x800)->by, QStringLiteral("von KDE Plasma"));

    // From here the table is no longer passed in; the desktop's name decides whether the file is
    // read.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(SystemHotkeys::owner(118, 0x800), QStringLiteral("Fenster schließen"))
        << "read for a KDE session";
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_FALSE(SystemShortcuts::table()) << "another desktop's shortcuts are not known";
    qunsetenv("XDG_CURRENT_DESKTOP");
    // A file that does not exist gives no table at all, which differs from a table without
    // shortcuts.
    EXPECT_FALSE(SystemShortcuts::kdeTable(path + QStringLiteral(".fehlt")));
}

} // namespace
