/*
 * Checks how a key combination is matched against a table of system shortcuts and how a conflict
 * is put into words. The helpers build table entries in the nested form that the lookup expects.
 * Most tests pass the table in; the last one installs a table source and uses the overloads that
 * fetch it themselves. That source is shared state, so the test must reset it before it returns.
 */
#include "Core/Keys/SystemHotkeys.h"

#include <QVariantList>
#include <gtest/gtest.h>

namespace {

// Schema, slash, key. The lookup needs both halves: the bare key is among the cases below that
// find no owner.
const QString windowMenu = QStringLiteral("org.gnome.desktop.wm.keybindings/activate-window-menu");

// An invalid QVariant leaves the enabled flag out altogether, which is a different case from a
// flag that is false.
QVariantMap entry(QVariant enabled, QVariantList parameters) {
    QVariantMap e;
    if (enabled.isValid()) e.insert(QStringLiteral("enabled"), enabled);
    e.insert(QStringLiteral("value"), QVariantMap{{QStringLiteral("parameters"), parameters}});
    return e;
}

// The order matters, since the lookup takes the key code from the second place and the flags from
// the third.
QVariantList params(qlonglong character, qlonglong keyCode, qlonglong flags) {
    return {character, keyCode, flags};
}

TEST(SystemHotkeys, carbonBitsBecomeEventFlags) {
    EXPECT_EQ(SystemHotkeys::nsFlags(0x900), 0x180000u);
    EXPECT_EQ(SystemHotkeys::nsFlags(0x1B00), 0x1E0000u);
    EXPECT_EQ(SystemHotkeys::nsFlags(0x400 | 0x200), 0x20000u) << "other bits are dropped";
}

TEST(SystemHotkeys, anEntryDecidesOnlyWhenItIsWellFormedEnabledAndMatches) {
    const auto altSpace = params(32, 49, 0x80000);
    // Each rejected row departs from the first one in a single point, so a failure names the rule
    // that broke. For example, 0xA00 is 0x800 + 0x200 and becomes 0xA0000, which differs from the
    // stored 0x80000. The row with 0x800000 still matches because that bit is masked off before
    // the comparison. A suffix such as #2 does not appear in the name shown.
    const struct {
        const char* behaviour;
        QString id;
        QVariantMap entry;
        std::uint32_t keyCode, carbon;
        std::optional<QString> owner;
    } cases[] = {
        {"enabled and matching", windowMenu, entry(true, altSpace), 49, 0x800, QStringLiteral("Fenstermenü")},
        {"the integer 1 counts as enabled", windowMenu, entry(1, altSpace), 49, 0x800,
         QStringLiteral("Fenstermenü")},
        {"switched off", windowMenu, entry(false, altSpace), 49, 0x800, std::nullopt},
        {"another integer is not on", windowMenu, entry(2, altSpace), 49, 0x800, std::nullopt},
        {"without an enabled flag", windowMenu, entry(QVariant(), altSpace), 49, 0x800, std::nullopt},
        {"two parameters only", windowMenu, entry(true, {32, 49}), 49, 0x800, std::nullopt},
        {"a key code that is no number", windowMenu, entry(true, {32, QStringLiteral("49"), 0x80000}), 49,
         0x800, std::nullopt},
        {"another key", windowMenu, entry(true, altSpace), 48, 0x800, std::nullopt},
        {"other modifiers", windowMenu, entry(true, altSpace), 49, 0xA00, std::nullopt},
        {"extra bits beside the four flags still match", windowMenu,
         entry(true, params(97, 0, 0x100000 | 0x800000)), 0, 0x100, QStringLiteral("Fenstermenü")},
        {"an id without its schema", QStringLiteral("activate-window-menu"), entry(true, altSpace), 49, 0x800,
         std::nullopt},
        {"a setting without a German name is named by its key",
         QStringLiteral("org.gnome.shell.keybindings/focus-active-notification#2"), entry(true, altSpace), 49,
         0x800, QStringLiteral("Systemkurzbefehl „focus-active-notification“")},
        {"KDE's window menu", QStringLiteral("kglobalshortcutsrc/kwin/Window Operations Menu"),
         entry(true, params(0xFFFF, 99, 0x80000)), 99, 0x800, QStringLiteral("Fenstermenü")},
    };
    for (const auto& c : cases) {
        const QVariantMap table{{c.id, c.entry}};
        EXPECT_EQ(SystemHotkeys::owner(table, c.keyCode, c.carbon), c.owner) << c.behaviour;
    }
    // An entry that is text and not a map must be passed over without an answer.
    EXPECT_FALSE(SystemHotkeys::owner(QVariantMap{{windowMenu, QStringLiteral("kein Eintrag")}}, 49, 0x800));
}

TEST(SystemHotkeys, theConsoleSwitchOfTheXServerIsKnownWithoutATable) {
    const QVariantMap empty;
    // 0x900 is Strg+Alt. The match is exact: 0xB00 adds 0x200 for Umschalt and finds nothing.
    EXPECT_EQ(SystemHotkeys::owner(empty, 122, 0x900), QStringLiteral("Wechsel zur Textkonsole"))
        << "Strg+Alt+F1";
    EXPECT_EQ(SystemHotkeys::owner(empty, 111, 0x900), QStringLiteral("Wechsel zur Textkonsole"))
        << "Strg+Alt+F12";
    EXPECT_FALSE(SystemHotkeys::owner(empty, 122, 0xB00)) << "with Umschalt";
    EXPECT_FALSE(SystemHotkeys::owner(empty, 53, 0x900)) << "Strg+Alt+Esc is no system shortcut of its own";
    // An empty table and no table differ: the built-in console switch is reported for the first
    // but not for the second.
    EXPECT_FALSE(SystemHotkeys::owner(std::nullopt, 122, 0x900)) << "no table read, no answer";
}

TEST(SystemHotkeys, theConflictNoteNamesWhoHoldsTheCombination) {
    // The second entry has key code 0 on purpose. It matches 0x100, so the missing note below
    // comes from the rule about key code 0 and not from a lacking owner.
    const QVariantMap table{
        {windowMenu, entry(true, params(32, 49, 0x80000))},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-applications"),
         entry(true, params(97, 0, 0x100000))},
    };
    EXPECT_EQ(
        SystemHotkeys::conflictNote(table, 49, 0x800),
        QStringLiteral("GNOME hat diese Kombination auf „Fenstermenü“ gelegt. Solange das so ist, kommt der "
                       "Tastendruck hier nicht an — erst in den Systemeinstellungen freigeben."));
    EXPECT_FALSE(SystemHotkeys::conflictNote(table, 49, 0x100));
    EXPECT_FALSE(SystemHotkeys::conflictNote(table, 0, 0x100)) << "key code 0 never gets a note";
    // The wording depends on the owner: a GNOME shortcut can be released in the system settings,
    // the console switch cannot, so its note asks for another combination.
    EXPECT_EQ(SystemHotkeys::conflictNote(QVariantMap(), 97, 0x900),
              QStringLiteral("Der X-Server hat diese Kombination auf „Wechsel zur Textkonsole“ gelegt. Der "
                             "Tastendruck kommt hier nie an — bitte eine andere Kombination wählen."))
        << "no setting frees the console switch";
    const auto owner = SystemHotkeys::findOwner(table, 49, 0x800);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->by, QStringLiteral("von GNOME"));
}

TEST(SystemHotkeys, theTableIsReadAnewAtEveryCall) {
    int reads = 0;
    QVariantMap table;
    // The lambda refers to the local counter and table. Changing the table between two calls
    // therefore shows whether an earlier result is being reused.
    SystemHotkeys::setTableSource([&] {
        ++reads;
        return std::optional<QVariantMap>(table);
    });
    EXPECT_FALSE(SystemHotkeys::owner(49, 0x800));
    table.insert(windowMenu, entry(true, params(32, 49, 0x80000)));
    EXPECT_EQ(SystemHotkeys::owner(49, 0x800), QStringLiteral("Fenstermenü"));
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(SystemHotkeys::conflictNote(0, 0x800));
    EXPECT_EQ(reads, 2) << "key code 0 does not look at the table";
    // Removes the source before the locals it refers to go out of scope; a later lookup would
    // otherwise use dead references.
    SystemHotkeys::setTableSource({});
}

} // namespace
