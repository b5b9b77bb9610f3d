/*
 * Checks how stored text becomes shortcuts, a preview key and a switch, and what is written back.
 * The tests share one UserDefaults store: the fixture empties the keys, a test puts a raw value
 * there or calls a setter, reads through Settings and looks at the raw value again. Checking both
 * sides shows whether a read has changed the store. What a test writes stays until the next SetUp
 * or an explicit remove.
 */
#include "Core/Keys/Settings.h"
#include "Platform/Storage/UserDefaults.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Expected text after the migration of opt-cmd-v. It is built with encoded(), so the tests do not
// fix the layout of the JSON.
const QString legacyJson = KeyCombo{9, 0x900, "Strg+Alt+V"}.encoded();
const QString storedJson = KeyCombo{2, 0x1000, "Super+D"}.encoded();

class SettingsTest : public ::testing::Test {
protected:
    // Runs before each test, so a value left by an earlier test cannot hide a default.
    void SetUp() override {
        for (const QString& key :
             {Settings::Key::hotkey, Settings::Key::clipboardHotkey, Settings::Key::closeHotkey,
              Settings::Key::screenshotHotkey, Settings::Key::quickLookKey, Settings::Key::saveScreenshots})
            UserDefaults::remove(key);
    }
};

TEST_F(SettingsTest, hotKeysReadEveryStoredForm) {
    using Reader = std::optional<KeyCombo> (*)();
    // A plain function pointer pairs each key with its getter, so one table of values serves all
    // four shortcuts. The fallbacks differ, which exposes a getter that uses another setting's
    // default.
    struct Setting {
        QString key;
        Reader read;
        KeyCombo fallback;
    };
    const Setting settings[] = {
        {Settings::Key::hotkey, &Settings::hotkey, {49, 0x800, "Alt+Leertaste"}},
        {Settings::Key::clipboardHotkey, &Settings::clipboardHotkey, {9, 0x1800, "Alt+Super+V"}},
        {Settings::Key::closeHotkey, &Settings::closeHotkey, {53, 0x1800, "Alt+Super+Esc"}},
        {Settings::Key::screenshotHotkey, &Settings::screenshotHotkey, {1, 0x300, "Strg+Umschalt+S"}},
    };
    // Two levels of optional keep three outcomes apart: an empty outer one is the fallback, a
    // filled outer one around an empty inner one is "switched off", and both filled is a
    // combination.
    struct Stored {
        const char* name;
        std::optional<QVariant> value;
        // none: the setting's default
        std::optional<std::optional<KeyCombo>> expected;
        // what is stored afterwards; none: as it was
        std::optional<QString> afterwards;
    };
    const Stored values[] = {
        {"nothing stored reads as the default and writes nothing", std::nullopt, std::nullopt, std::nullopt},
        {"none switches the key off", QString("none"), std::optional<KeyCombo>(), std::nullopt},
        {"JSON is the combination", storedJson, KeyCombo{2, 0x1000, "Super+D"}, std::nullopt},
        {"a short name is migrated and written back", QString("opt-cmd-v"), KeyCombo{9, 0x900, "Strg+Alt+V"},
         legacyJson},
        {"garbage reads as the default and is kept", QString("ctrl+alt+q"), std::nullopt, std::nullopt},
        {"upper-case None is garbage", QString("None"), std::nullopt, std::nullopt},
        {"an empty text (a failed encoding) reads as the default", QString(""), std::nullopt, std::nullopt},
        {"a list is not text", QStringList{"a", "b"}, std::nullopt, std::nullopt},
    };
    for (const Setting& setting : settings) {
        for (const Stored& stored : values) {
            // Clears the value of the previous row, so the rows may stand in any order.
            UserDefaults::remove(setting.key);
            if (stored.value) UserDefaults::setValue(setting.key, *stored.value);
            // Taken before the read because the read itself may write: a migrated short name
            // replaces the stored text, while garbage has to stay as it was.
            const QVariant before = UserDefaults::value(setting.key);
            // For the row "none" the outer optional is filled, so value_or passes on the empty
            // inner one and not the fallback.
            const auto expected = stored.expected.value_or(setting.fallback);
            EXPECT_EQ(setting.read(), expected) << qPrintable(setting.key) << ": " << stored.name;
            if (stored.afterwards)
                EXPECT_EQ(UserDefaults::stringForKey(setting.key), *stored.afterwards)
                    << qPrintable(setting.key) << ": " << stored.name;
            else
                EXPECT_EQ(UserDefaults::value(setting.key), before)
                    << qPrintable(setting.key) << ": " << stored.name;
        }
    }
}

TEST_F(SettingsTest, writtenHotKeysReadBackThroughTheSettingsFile) {
    // The comma in the name and the quotes of the JSON have a meaning of their own in an INI file,
    // so this combination exercises the escaping.
    const KeyCombo combo{43, 0x300, "Strg+Umschalt+,"};
    Settings::setCombo(Settings::Key::hotkey, combo);
    EXPECT_EQ(UserDefaults::stringForKey(Settings::Key::hotkey), combo.encoded())
        << "commas and quotes survive INI";
    EXPECT_EQ(Settings::hotkey(), combo);
    // Switching off stores a word and does not remove the key: a missing key reads as the default,
    // 49 with 0x800, and the shortcut would come back.
    Settings::setCombo(Settings::Key::hotkey, std::nullopt);
    EXPECT_EQ(UserDefaults::stringForKey(Settings::Key::hotkey), QStringLiteral("none"));
    EXPECT_EQ(Settings::hotkey(), std::nullopt);
    // Every short name maps to its combination, whose display follows the PC rule.
    EXPECT_EQ(Settings::legacyCombos().size(), 9);
    // Short names use Mac modifiers, the display uses PC ones: ctrl gives 0x1000 and shows as
    // Super, cmd gives 0x100 and shows as Strg. So opt-cmd-y is 0x800 + 0x100 = 0x900, Strg+Alt+Y.
    EXPECT_EQ(Settings::legacyCombo("ctrl-space"), (KeyCombo{49, 0x1000, "Super+Leertaste"}));
    EXPECT_EQ(Settings::legacyCombo("opt-cmd-y"), (KeyCombo{16, 0x900, "Strg+Alt+Y"}));
    EXPECT_EQ(Settings::legacyCombo("opt-y"), std::nullopt);
}

TEST_F(SettingsTest, quickLookKeyAndSwitches) {
    // Texts match exactly, case included: "Space" is unknown and gives cmdY, just as a missing
    // value does.
    const std::pair<std::optional<QString>, Settings::QuickLookKey> rows[] = {
        {std::nullopt, Settings::QuickLookKey::cmdY},
        {QStringLiteral("space"), Settings::QuickLookKey::space},
        {QStringLiteral("both"), Settings::QuickLookKey::both},
        {QStringLiteral("cmd-y"), Settings::QuickLookKey::cmdY},
        {QStringLiteral("Space"), Settings::QuickLookKey::cmdY},
    };
    for (const auto& [stored, expected] : rows) {
        UserDefaults::remove(Settings::Key::quickLookKey);
        if (stored) UserDefaults::setValue(Settings::Key::quickLookKey, *stored);
        EXPECT_EQ(Settings::quickLookKey(), expected) << qPrintable(stored.value_or("(nothing)"));
    }
    Settings::setQuickLookKey(Settings::QuickLookKey::both);
    EXPECT_EQ(UserDefaults::stringForKey(Settings::Key::quickLookKey), QStringLiteral("both"));
    EXPECT_TRUE(Settings::wantsSpace(Settings::quickLookKey()));
    EXPECT_FALSE(Settings::wantsSpace(Settings::QuickLookKey::cmdY));

    // Needs the removal in SetUp: this false is the default, while the false at the end has been
    // stored.
    EXPECT_FALSE(Settings::saveScreenshots());
    Settings::setSaveScreenshots(true);
    EXPECT_TRUE(Settings::saveScreenshots());
    Settings::setSaveScreenshots(false);
    EXPECT_FALSE(Settings::saveScreenshots());
}

} // namespace
