/*
 * Checks the command table and the shortcut lookup built on it: stored ids, titles, defaults that
 * move with the keyboard layout, user overrides and shared combinations. Overrides are written
 * either as raw text into the user defaults or through setShortcut, and read back through
 * shortcut, commands and duplicateShortcuts. Those defaults are process-wide, so the fixture
 * clears every command's override around each test. A test that compares key codes must install
 * its layout first, because the same default sits on another key under another layout.
 */
#include "Core/Keys/Commands.h"
#include "doubles/Platform/X11/FakeKeyboardLayout.h"
#include "Platform/Storage/UserDefaults.h"

#include "support/KeyboardLayoutFixture.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order of the list, so comparing the result also checks the order in which commands are
// returned.
QStringList ids(const QList<Command>& commands) {
    QStringList result;
    for (const Command& command : commands)
        result.append(command.id);
    return result;
}

// The lookup is dereferenced unchecked, so the id must name a row of the table.
std::optional<KeyCombo> shortcutOf(const char* id) {
    return Commands::shortcut(*Commands::command(id));
}

class CommandsTest : public ::testing::Test {
protected:
    // An override left by an earlier test would replace a default that the next one expects.
    void SetUp() override {
        for (const Command& command : Commands::all())
            UserDefaults::remove(Commands::overrideKey(command.id));
    }
    // Clearing again afterwards keeps the last test's overrides from reaching other suites in the
    // same run.
    void TearDown() override { SetUp(); }
};

TEST_F(CommandsTest, theTableAndItsTexts) {
    // The key codes below hold for this layout only: settings is on key 43 here but on key 46
    // under "fr".
    ScopedKeyboardLayout us(QStringLiteral("us"));
    const auto& all = Commands::all();
    // Stops the test on a wrong size, since first() and last() need a list that is not empty.
    ASSERT_EQ(all.size(), 19);
    EXPECT_EQ(all.first().id, QStringLiteral("open"));
    EXPECT_EQ(all.last().id, QStringLiteral("settings"));
    EXPECT_EQ(Commands::command("reveal")->title, QStringLiteral("Im Dateimanager zeigen"));
    EXPECT_EQ(Commands::command("preview")->title, QStringLiteral("Vorschau"));
    EXPECT_EQ(Commands::command("procForceQuit")->title, QStringLiteral("Sofort beenden"));
    // The menus and the settings speak of what Linux has, not of the other system's facilities.
    for (const Command& command : all)
        for (const char* foreign : {"Quick Look", "Force Quit", "Finder", "Spotlight", "macOS", "Mac"})
            EXPECT_FALSE(command.title.contains(QLatin1String(foreign)) ||
                         command.explanation.contains(QLatin1String(foreign)))
                << command.id.toStdString() << " names " << foreign;
    // The modifiers are a sum of bits: 0x100 for Strg plus 0x200 for Umschalt gives 0x300.
    EXPECT_EQ(Commands::command("copyTo")->defaultShortcut, (KeyCombo{46, 0x300, "Strg+Umschalt+M"}));
    EXPECT_EQ(Commands::command("settings")->defaultShortcut, (KeyCombo{43, 0x100, "Strg+,"}));
    EXPECT_EQ(Commands::command("open")->defaultShortcut, (KeyCombo{36, 0, "Return"}));
    // A row may come without a default shortcut; it is still found by its id, unlike the unknown
    // id below.
    EXPECT_EQ(Commands::command("uninstall")->defaultShortcut, std::nullopt);
    EXPECT_EQ(Commands::command("undo")->section, Command::Section::files);
    EXPECT_EQ(Commands::command("nope"), std::nullopt);

    EXPECT_EQ(Command::rawValue(Command::Section::global), QStringLiteral("Fenster und Programm"));
    for (const Command::Section section : Command::allSections())
        EXPECT_EQ(Command::sectionFromRawValue(Command::rawValue(section)), section);
    // A text that is no section's raw value gives nothing rather than some fallback section.
    EXPECT_EQ(Command::sectionFromRawValue(QStringLiteral("prozesse")), std::nullopt);
}

// The string ids are stored in settings files: each row keeps its id, and its enumerator is the row's.
TEST_F(CommandsTest, everyRowHasItsOwnCommandIdAndBack) {
    // Written in table order because the loop casts the row number to the enumerator. Row 8, for
    // example, has to be "move" in the table and in CommandId alike, so a new command must go to
    // the same place in both.
    const QStringList stored{"open",     "openWithDefault", "reveal",   "preview",       "copyPath",
                             "terminal", "uninstall",       "tray",     "move",          "copyTo",
                             "undo",     "clipPin",         "clipNote", "clipShowImage", "procQuit",
                             "procForceQuit", "screenshot", "actionMenu", "settings"};
    EXPECT_EQ(ids(Commands::all()), stored);
    for (qsizetype row = 0; row < Commands::all().size(); ++row) {
        const Command& command = Commands::all().at(row);
        SCOPED_TRACE(command.id.toStdString());
        // Has to stop the test on a mismatch, because the next line dereferences the id.
        ASSERT_EQ(command.commandId(), static_cast<CommandId>(row));
        EXPECT_EQ(commandIdName(*command.commandId()), command.id);
    }
    // Names are matched with their case, so "Open" does not find "open".
    EXPECT_EQ(commandIdFromName(QStringLiteral("Open")), std::nullopt);
    EXPECT_EQ(commandIdFromName(QString()), std::nullopt);
}

TEST_F(CommandsTest, layoutDefaultsFollowTheCharacter) {
    struct Row {
        const char* layout;
        const char* id;
        std::uint32_t keyCode;
        const char* display;
    };
    // The display text stays the same while the key code moves to wherever the layout types that
    // character: Strg+Z is key 6 on "us", 16 on "de" and 13 on "fr".
    const Row rows[] = {
        {"us", "undo", 6, "Strg+Z"},
        {"us", "preview", 16, "Strg+Y"},
        {"de", "undo", 16, "Strg+Z"},
        {"de", "preview", 6, "Strg+Y"},
        {"fr", "undo", 13, "Strg+Z"},
        {"fr", "move", 41, "Strg+M"},
        {"fr", "settings", 46, "Strg+,"},
        // A layout without Latin letters keeps the US keys.
        {"ru", "undo", 6, "Strg+Z"},
        {"ru", "copyPath", 8, "Strg+C"},
        // Fixed keys never move.
        {"fr", "reveal", 36, "Strg+Return"},
    };
    for (const Row& r : rows) {
        ScopedKeyboardLayout layout(QString::fromLatin1(r.layout));
        EXPECT_EQ(shortcutOf(r.id), (KeyCombo{r.keyCode, 0x100, QString::fromUtf8(r.display)}))
            << r.layout << " " << r.id;
    }
}

TEST_F(CommandsTest, aLayoutSwitchMovesTheDefaultsAlong) {
    // The test keeps its own pointer to the fake so that it can change the keys while the layout
    // stays installed.
    auto fake = std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usKeys());
    ScopedKeyboardLayout installed(fake);
    EXPECT_EQ(ids(Commands::commands(6, 0x100)), QStringList{"undo"});

    auto german = FakeKeyboardLayout::usKeys();
    german.insert(6, QStringLiteral("y"));
    german.insert(16, QStringLiteral("z"));
    // Swaps y and z under a running program. Both the lookup by key press and the default in the
    // table row must follow, so neither may answer from what was worked out before the switch.
    fake->switchTo(german);
    // The key that types "z" now runs undo, and the one that types "y" the preview, not the other way.
    EXPECT_EQ(ids(Commands::commands(16, 0x100)), QStringList{"undo"});
    EXPECT_EQ(ids(Commands::commands(6, 0x100)), QStringList{"preview"});
    EXPECT_EQ(Commands::command("undo")->defaultShortcut->keyCode, 16u);
}

TEST_F(CommandsTest, overridesReplaceOrRemoveTheDefault) {
    ScopedKeyboardLayout us(QStringLiteral("us"));
    // A copy taken before anything is stored is enough: shortcut looks up the override when asked,
    // so later changes still count.
    const Command copyPath = *Commands::command("copyPath");
    struct Row {
        const char* name;
        QString stored;
        std::optional<KeyCombo> expected;
    };
    const Row rows[] = {
        {"none removes the shortcut", "none", std::nullopt},
        {"JSON replaces it", KeyCombo{8, 0x900, "Strg+Alt+C"}.encoded(), KeyCombo{8, 0x900, "Strg+Alt+C"}},
        {"anything else means the default", "cmd-c", KeyCombo{8, 0x100, "Strg+C"}},
        {"a short name is not migrated here", "opt-a", KeyCombo{8, 0x100, "Strg+C"}},
    };
    for (const Row& r : rows) {
        // Writes the raw text past setShortcut, which is the way to get unreadable values into the
        // store.
        UserDefaults::setValue(Commands::overrideKey(copyPath.id), r.stored);
        EXPECT_EQ(Commands::shortcut(copyPath), r.expected) << r.name;
        // The lookup by key press has to agree with shortcut. With Strg+Alt+C stored the modifiers
        // are 0x100 + 0x800 = 0x900, so a press with 0x100 alone must no longer find the command.
        EXPECT_EQ(ids(Commands::commands(8, 0x100)).contains("copyPath"),
                  r.expected == (KeyCombo{8, 0x100, "Strg+C"}))
            << r.name;
    }
    // Removal is stored as a word of its own, because a missing entry already means the default.
    Commands::setShortcut(std::nullopt, copyPath);
    EXPECT_EQ(UserDefaults::stringForKey("cmdShortcut.copyPath"), QStringLiteral("none"));
    Commands::setShortcut(KeyCombo{8, 0x100, "Strg+C"}, copyPath);
    EXPECT_EQ(Commands::shortcut(copyPath), (KeyCombo{8, 0x100, "Strg+C"}));
}

TEST_F(CommandsTest, keyPressesAndConflicts) {
    ScopedKeyboardLayout us(QStringLiteral("us"));
    // Two commands may share a combination; both are returned, in table order.
    EXPECT_EQ(ids(Commands::commands(36, 0x100)), (QStringList{"reveal", "clipShowImage"}));
    EXPECT_EQ(ids(Commands::commands(36, 0)), QStringList{"open"});
    // Modifiers must match exactly: Umschalt added to Strg+Return finds nothing.
    EXPECT_TRUE(Commands::commands(36, 0x300).isEmpty());
    EXPECT_TRUE(Commands::duplicateShortcuts().isEmpty()) << "the shared Strg+Return never meets on one hit";

    const KeyCombo o{*KeyCombo::keyCodeFor("o"), 0x100, "Strg+O"};
    const KeyCombo y{*KeyCombo::keyCodeFor("y"), 0x100, "Strg+Y"};
    // Strg+O is already the default of openWithDefault, so this makes the first real conflict.
    Commands::setShortcut(o, *Commands::command("tray"));
    auto conflicts = Commands::duplicateShortcuts();
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].combo, o);
    EXPECT_EQ(ids(conflicts[0].commands), (QStringList{"openWithDefault", "tray"}));

    // Strg+Y is also the default of preview, yet the count stays at one because the two commands
    // apply to different kinds of hit.
    Commands::setShortcut(y, *Commands::command("procQuit"));
    EXPECT_EQ(Commands::duplicateShortcuts().size(), 1) << "processes and files never meet";

    // One command that meets both others is enough to report the combination, including the pair
    // that was no conflict a moment ago.
    Commands::setShortcut(y, *Commands::command("settings"));
    conflicts = Commands::duplicateShortcuts();
    ASSERT_EQ(conflicts.size(), 2);
    EXPECT_EQ(ids(conflicts[1].commands), (QStringList{"preview", "procQuit", "settings"}))
        << "a command for every hit meets them all; the group is listed whole";
}

} // namespace
